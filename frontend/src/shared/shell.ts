import { openFileDialog as openDialog, openUrl, saveFileDialog as saveDialog, type DialogFilter, type DialogOptions } from "../bridge";

// The shell's own helpers the pages use: the browser link opener and the two file dialogs.

/** Opens the address in the default browser; the shell refuses anything but web, mail and phone links. */
export function openLink(url: string): Promise<null> {
  return openUrl(url);
}

/** The pictures the program can read, offered wherever the user picks one. */
export const IMAGE_FILE_FILTER: DialogFilter[] = [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }];

/** What every dialog of the pages says in its title bar: what the chosen file is for. */
export type TitledDialogOptions = DialogOptions & { title: string };

/** Resolves to the chosen path, or null when the user cancels. */
export function openFileDialog(options: TitledDialogOptions): Promise<string | null> {
  return openDialog(options);
}

/** Resolves to the chosen path, or null when the user cancels. */
export function saveFileDialog(options: TitledDialogOptions): Promise<string | null> {
  return saveDialog(options);
}

export type { DialogFilter, DialogOptions };
