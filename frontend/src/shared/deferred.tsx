import { lazy, useState, type ComponentType } from "react";

/**
 * A component whose code is a chunk of its own, kept out of the script that draws the window's
 * first frame. `preload` fetches the chunk (once); after that the component draws at once, with no
 * pass through a Suspense fallback, so a page opened after the preload appears as fast as if it
 * had been in the first script. Drawn before then, it suspends until its chunk has come.
 */
export function deferred<P extends object>(load: () => Promise<ComponentType<P>>) {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return component;
    }));
  const Suspending = lazy(() => preload().then((component) => ({ default: component })));
  function Deferred(props: P) {
    // Chosen once per mount: switching to the loaded component under a mounted page would draw
    // it anew and lose its state.
    const [Component] = useState(() => loaded ?? Suspending);
    return <Component {...props} />;
  }
  return { Component: Deferred, preload };
}
