import type { AccountPageProps } from "./pageProps";
import { PagePlaceholder } from "./PagePlaceholder";

export function AccountPage(_props: AccountPageProps) {
  return <PagePlaceholder title="Account" />;
}
