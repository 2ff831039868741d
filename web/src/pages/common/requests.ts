import { toast } from "../../toast/toast";
import { toastError } from "./notify";

/** A background read that fails is shown as its empty form, without a message. */
export function orFallback<T>(request: Promise<T>, fallback: T): Promise<T> {
  return request.catch(() => fallback);
}

/**
 * Runs an operator's action and reports it in a toast: the success text, or the failure's
 * message (the fallback when the failure is not an error object). Resolves true on success, so
 * the caller can reload what the action changed.
 */
export async function runAction<T>(
  operation: () => Promise<T>,
  success: string | ((result: T) => string),
  fallback: string,
): Promise<boolean> {
  try {
    const result = await operation();
    toast.success(typeof success === "string" ? success : success(result));
    return true;
  } catch (failure) {
    toastError(failure, fallback);
    return false;
  }
}
