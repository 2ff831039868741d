import { callNative } from "./native";

/** `saved` is false when the operator cancelled the dialog; `file_name` is the chosen file's name. */
export interface SaveFileResult {
  saved: boolean;
  file_name?: string;
}

/**
 * Hands `text` to the host, which asks the operator where to save it in the system's save dialog
 * (offering `suggestedName`) and writes it there. The page never names a path.
 */
export function saveTextFile(text: string, suggestedName: string): Promise<SaveFileResult> {
  return callNative("save_text_file", { text, suggested_name: suggestedName });
}
