// The one place that drops answers nobody waits for any more: those that
// reach a screen no longer shown, and those of a question asked again since
// (its lane renewed). A call wrapped in `fresh` settles as the call does
// while it is still wanted, and never once it is stale.
import { useEffect, useMemo, useRef } from 'react';

// What became of a call that must end either way (an edit whose caller
// waits): its answer, its error, or stale.
export type Outcome<T> = { kind: 'answer'; value: T } | { kind: 'error'; error: unknown } | { kind: 'stale' };

export type Fresh = {
  <T>(call: Promise<T>, lane?: string): Promise<T>;
  outcome<T>(call: Promise<T>, lane?: string): Promise<Outcome<T>>;
  // Answers to calls made before in this lane are stale from now on.
  renew(lane?: string): void;
  // Whether the screen is still shown.
  shown(): boolean;
};

export function useFresh(): Fresh {
  const state = useRef({ shown: true, lanes: new Map<string, number>() });
  useEffect(() => {
    const s = state.current;
    s.shown = true;
    return () => {
      s.shown = false;
    };
  }, []);
  return useMemo(() => {
    const s = state.current;
    const ask = (lane: string) => {
      const asked = s.lanes.get(lane) ?? 0;
      return () => s.shown && (s.lanes.get(lane) ?? 0) === asked;
    };
    const outcome = <T,>(call: Promise<T>, lane = ''): Promise<Outcome<T>> => {
      const wanted = ask(lane);
      return call.then(
        (value): Outcome<T> => (wanted() ? { kind: 'answer', value } : { kind: 'stale' }),
        (error): Outcome<T> => (wanted() ? { kind: 'error', error } : { kind: 'stale' }),
      );
    };
    const fresh = <T,>(call: Promise<T>, lane = ''): Promise<T> => {
      const wanted = ask(lane);
      return new Promise<T>((resolve, reject) =>
        call.then(
          (value) => wanted() && resolve(value),
          (error) => wanted() && reject(error),
        ),
      );
    };
    return Object.assign(fresh, {
      outcome,
      renew: (lane = '') => void s.lanes.set(lane, (s.lanes.get(lane) ?? 0) + 1),
      shown: () => s.shown,
    });
  }, []);
}
