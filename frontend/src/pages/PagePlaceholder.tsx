/** Stands in for a page whose own file has not been built yet. */
export function PagePlaceholder({ title }: { title: string }) {
  return (
    <div className="panel rounded-2xl p-6">
      <h1 className="text-2xl font-semibold">{title}</h1>
      <p className="mt-1 text-sm text-zinc-400">This page is not built yet.</p>
    </div>
  );
}
