import { toast } from "../../toast/toast";

/** The web view may refuse the asynchronous clipboard; a selected field copied the old way still works. */
function copyBySelection(text: string): boolean {
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.append(field);
  const focus = document.activeElement;
  field.select();
  try {
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    field.remove();
    if (focus instanceof HTMLElement) focus.focus();
  }
}

/** "复制" joined to what is copied, with a space before a Latin word ("复制 Trace ID", "复制节点 ID"). */
export function phrase(verb: string, what: string): string {
  return /^[A-Za-z]/.test(what) ? `${verb} ${what}` : `${verb}${what}`;
}

/** Puts `text` on the clipboard and says so; `what` names it in the toast ("Trace ID"). */
export async function copyText(text: string, what: string): Promise<void> {
  let copied = false;
  try {
    await navigator.clipboard.writeText(text);
    copied = true;
  } catch {
    copied = copyBySelection(text);
  }
  if (copied) toast.success(phrase("已复制", what));
  else toast.error("复制失败");
}
