// A form's submission: one attempt at a time, its busy flag, and the failure
// of the last attempt (cleared when the next one starts).
import { useRef, useState } from 'react';

export function useSubmission(run: () => Promise<unknown>) {
  const [failure, setFailure] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const submit = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setFailure(null);
    try {
      await run();
    } catch (reason) {
      setFailure(reason ?? 'error');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return { busy, failure, clearFailure: () => setFailure(null), submit };
}
