/** The release-notes dialog shown over the frame; it makes its own calls when the frame starts. */
export function ReleaseNotesDialog() {
  return null;
}
