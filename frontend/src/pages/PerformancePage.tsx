import type { PerformancePageProps } from "./pageProps";
import { PagePlaceholder } from "./PagePlaceholder";

export function PerformancePage(_props: PerformancePageProps) {
  return <PagePlaceholder title="Performance" />;
}
