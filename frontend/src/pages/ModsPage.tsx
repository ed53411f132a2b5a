import type { ModsPageProps } from "./pageProps";
import { PagePlaceholder } from "./PagePlaceholder";

export function ModsPage(_props: ModsPageProps) {
  return <PagePlaceholder title="Mods" />;
}
