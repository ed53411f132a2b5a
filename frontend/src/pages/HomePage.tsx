import type { HomePageProps } from "./pageProps";
import { PagePlaceholder } from "./PagePlaceholder";

export function HomePage(_props: HomePageProps) {
  return <PagePlaceholder title="Home" />;
}
