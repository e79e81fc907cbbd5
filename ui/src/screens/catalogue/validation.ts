// Every validation of the catalogue screens goes through here. The program
// runs one at a time and a newer call cancels the one still running: Check,
// the publish dialog's pre-check and a typology's findings cancel each other
// in a second. A call cancelled that way takes the answer of the newer call
// of the same system (it checks the same draft, as new or newer); one
// cancelled by a call for another system is superseded, which its caller
// drops as stale. Only a real failure reaches the caller as its error.
import { callRead } from '../../client/client';
import type { ValidationReport } from '../../client/catalogue';
import { codeOf } from '../../client/errors';

type Sent = { system: string; answer: Promise<ValidationReport> };

const SUPERSEDED = Symbol('superseded');

let latest: Sent | null = null;

export function validateSystem(system: string): Promise<ValidationReport> {
  const call = callRead('catalogue_validate', { system });
  const sent: Sent = {
    system,
    answer: call.catch((error: unknown) => {
      const newer = latest;
      if (codeOf(error) !== 'E_CANCELLED' || newer === null || newer === sent) throw error;
      if (newer.system === system) return newer.answer;
      throw SUPERSEDED;
    }),
  };
  latest = sent;
  return sent.answer;
}

// A call given up for a newer one of another system: nobody waits for it.
export const superseded = (error: unknown) => error === SUPERSEDED;
