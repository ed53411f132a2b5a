import type { OverlayPageProps } from "./pageProps";
import { PagePlaceholder } from "./PagePlaceholder";

export function OverlayPage(_props: OverlayPageProps) {
  return <PagePlaceholder title="Overlay" />;
}
