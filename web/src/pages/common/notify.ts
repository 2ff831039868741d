import { toast } from "../../toast/toast";

/** A server refusal arrives as an Error carrying its text; anything else gets the call site's own text. */
export function errorMessage(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

export function toastError(failure: unknown, fallback: string): void {
  toast.error(errorMessage(failure, fallback));
}
