import type { SettingsPageProps } from "./pageProps";
import { PagePlaceholder } from "./PagePlaceholder";

export function SettingsPage(_props: SettingsPageProps) {
  return <PagePlaceholder title="Settings" />;
}
