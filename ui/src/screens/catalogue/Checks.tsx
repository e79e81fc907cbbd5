// What the catalogue's checks tell the user: the publish dialog (pre-check,
// change note, publication and what it may affect), the validated-mark dialog
// with its unmet conditions, and the report of one validation.
import { AlertTriangle, XCircle } from 'lucide-react';
import { forwardRef, useEffect, useRef, useState, type FormEvent } from 'react';
import { callWrite } from '../../client/client';
import type { Location, PublishReply, ValidationReport, ValidationStatus } from '../../client/catalogue';
import { codeOf, issueMessage, paramsOf } from '../../client/errors';
import type { SystemRow } from '../../client/workspace';
import { directionOf, hasText, useT } from '../../i18n';
import { Alert, Button, ICON_SIZES, TextInput } from '../../widgets/controls';
import { Dialog } from '../../widgets/dialogs';
import {
  blockingGroups,
  groupsTellMore,
  placeText,
  reasonText,
  taggedFindings,
  unmetConditions,
  type Blocking,
  type Json,
  knownFindingParams,
} from './logic';
import { superseded, validateSystem } from './validation';

export const NOTE_MAX = 2000;

type PublishProps = {
  row: SystemRow | null;
  onClose: () => void;
  onPublished: (reply: PublishReply) => void;
  onShowReport: (report: ValidationReport) => void;
  // The draft being published, where its findings' places are read.
  doc?: Json | null;
};

export function PublishDialog({ row, onClose, onPublished, onShowReport, doc = null }: PublishProps) {
  const { t } = useT();
  const [report, setReport] = useState<ValidationReport | null>(null);
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<PublishReply | null>(null);
  const noteRef = useRef<HTMLInputElement>(null);
  // Answers for a dialog since closed or moved to another system are dropped.
  const asked = useRef(0);
  const system = row?.id ?? null;

  useEffect(() => {
    asked.current += 1;
    setReport(null);
    setNote('');
    setError(null);
    setDone(null);
    setBusy(false);
    if (system === null) return;
    const n = asked.current;
    validateSystem(system).then(
      (r) => n === asked.current && setReport(r),
      (e) => n === asked.current && !superseded(e) && setError(t('screens.failed', { error: issueMessage(e) })),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [system]);

  const blocked = report === null || report.errors.length > 0;
  const publish = async (e?: FormEvent) => {
    e?.preventDefault();
    if (system === null || blocked || busy) return;
    const n = asked.current;
    setBusy(true);
    try {
      const reply = await callWrite('catalogue_publish', { system, note: note.trim() });
      if (n !== asked.current) return;
      setDone(reply);
      setError(null);
      onPublished(reply);
    } catch (failure) {
      if (n === asked.current) setError(t('screens.failed', { error: issueMessage(failure) }));
    } finally {
      if (n === asked.current) setBusy(false);
    }
  };

  const d = (key: string, values?: Record<string, unknown>) => t('screens.catalogue.publishDlg.' + key, values);
  return (
    <Dialog
      open={row !== null}
      onOpenChange={(open) => !open && onClose()}
      title={d('title', { name: row?.name ?? '' })}
      initialFocus={noteRef}
      className="catalogue-dialog"
      footer={
        done ? (
          <Button variant="primary" onClick={onClose}>
            {d('close')}
          </Button>
        ) : (
          <>
            <Button onClick={onClose}>{t('ui.cancel')}</Button>
            <Button variant="primary" type="submit" form="publish-form" disabled={blocked} loading={busy}>
              {d('confirm')}
            </Button>
          </>
        )
      }
    >
      {done ? (
        <Alert kind="success">
          <p>{d('done', { revision: done.revision })}</p>
          <p>
            {done.semanticChanged
              ? d('impactSemantic', { constructions: done.constructions, projects: done.projects })
              : d('namesOnly')}
          </p>
        </Alert>
      ) : (
        <form id="publish-form" className="catalogue-form" onSubmit={publish} noValidate>
          <TextInput
            ref={noteRef}
            label={d('note')}
            hint={d('noteHint', { max: NOTE_MAX })}
            maxLength={NOTE_MAX}
            autoComplete="off"
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
          {report === null && error === null && <p role="status">{d('checking')}</p>}
          {report !== null && report.errors.length > 0 && (
            <Alert kind="danger">
              <p>{d('errors', { n: report.errors.length })}</p>
              <BlockingList groups={blockingGroups(report.errors)} doc={doc} />
              <Button size="sm" onClick={() => onShowReport(report)}>
                {d('showReport')}
              </Button>
            </Alert>
          )}
          {report !== null && report.warnings.length > 0 && (
            <div className="catalogue-warnings">
              <p>{d('warnings', { n: report.warnings.length })}</p>
              <ul>
                {report.warnings.map((w, i) => (
                  <li key={i}>
                    <AlertTriangle size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden className="icon-warning" />
                    <FindingText finding={w} doc={doc} />
                  </li>
                ))}
              </ul>
            </div>
          )}
          <p className="catalogue-muted">{d('impactLater')}</p>
          {error !== null && <Alert kind="danger">{error}</Alert>}
        </form>
      )}
    </Dialog>
  );
}

type ValidateProps = {
  row: SystemRow | null;
  cases: readonly { id: number; name: string }[];
  onClose: () => void;
  onValidated: (status: ValidationStatus) => void;
};

export function MarkValidatedDialog({ row, cases, onClose, onValidated }: ValidateProps) {
  const { t } = useT();
  const [unmet, setUnmet] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const system = row?.id ?? null;
  const asked = useRef(0);

  useEffect(() => {
    asked.current += 1;
    setUnmet(null);
    setError(null);
    setBusy(false);
  }, [system]);

  const confirm = async () => {
    if (system === null || busy) return;
    const n = asked.current;
    setBusy(true);
    try {
      const status = await callWrite('catalogue_mark_validated', { system });
      if (n !== asked.current) return;
      onValidated(status);
      onClose();
    } catch (failure) {
      if (n !== asked.current) return;
      if (codeOf(failure) === 'E_NOT_VALIDATABLE') setUnmet(unmetConditions(paramsOf(failure), cases, t));
      else setError(t('screens.failed', { error: issueMessage(failure) }));
    } finally {
      if (n === asked.current) setBusy(false);
    }
  };

  const d = (key: string, values?: Record<string, unknown>) => t('screens.catalogue.validateDlg.' + key, values);
  return (
    <Dialog
      open={row !== null}
      onOpenChange={(open) => !open && onClose()}
      title={d('title', { name: row?.name ?? '' })}
      description={d('body')}
      initialFocus={cancelRef}
      className="catalogue-dialog"
      footer={
        <>
          <Button ref={cancelRef} onClick={onClose}>
            {t('ui.cancel')}
          </Button>
          <Button variant="primary" onClick={confirm} loading={busy} disabled={unmet !== null}>
            {d('confirm')}
          </Button>
        </>
      }
    >
      {unmet !== null && (
        <div className="catalogue-unmet">
          <p>{d('unmet')}</p>
          <ul>
            {unmet.map((text, i) => (
              <li key={i}>
                <XCircle size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden className="icon-danger" />
                {text}
              </li>
            ))}
          </ul>
        </div>
      )}
      {error !== null && <Alert kind="danger">{error}</Alert>}
    </Dialog>
  );
}

type ReportProps = {
  report: ValidationReport | null;
  doc: Json | null;
  onJump?: (location: Location) => void;
};

export const ValidationReportView = forwardRef<HTMLElement, ReportProps>(function ValidationReportView(
  { report, doc, onJump },
  ref,
) {
  const { t } = useT();
  const r = (key: string, values?: Record<string, unknown>) => t('screens.catalogue.report.' + key, values);
  const entries = report ? taggedFindings(report) : [];
  const groups = report ? blockingGroups(report.errors) : [];
  return (
    <section ref={ref} tabIndex={-1} className="catalogue-report" aria-label={r('title')}>
      {report === null ? (
        <p className="catalogue-muted">{r('empty')}</p>
      ) : (
        <>
          <p role="status">
            {entries.length === 0 ? r('ok') : r('summary', { errors: report.errors.length, warnings: report.warnings.length })}
          </p>
          {groupsTellMore(groups) && <BlockingList groups={groups} doc={doc} onJump={onJump} />}
          <ul className="catalogue-findings">
            {entries.map(({ finding: f, kind }, i) => {
              const Icon = kind === 'error' ? XCircle : AlertTriangle;
              const body = (
                <>
                  <Icon size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden className={`icon-${kind === 'error' ? 'danger' : 'warning'}`} />
                  <span className="finding-word">{r(kind)}</span>
                  <FindingText finding={f} doc={doc} />
                  <bdi className="finding-place">{placeText(f.location, doc, t, (k) => hasText(k))}</bdi>
                </>
              );
              return (
                <li key={`${f.path}:${f.code}:${i}`} className={`finding finding-${kind}`}>
                  {onJump ? (
                    <button type="button" className="finding-jump" onClick={() => onJump(f.location)}>
                      {body}
                    </button>
                  ) : (
                    <div className="finding-jump">{body}</div>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
});

// A finding's message and, when it carries one, its reason.
export function FindingText({
  finding,
  doc = null,
}: {
  finding: { code: string; params: Record<string, string>; path?: string };
  doc?: Json | null;
}) {
  const { t } = useT();
  const reason = reasonText(finding, t);
  return (
    <>
      <span className="finding-message">{issueMessage(finding, knownFindingParams(finding, doc))}</span>
      {reason !== null && <span className="finding-reason">{reason}</span>}
    </>
  );
}

// Each kind of blocking finding once, how many there are, and where to act
// on them: a jump there while a draft is open.
function BlockingList({ groups, doc, onJump }: { groups: Blocking[]; doc: Json | null; onJump?: (location: Location) => void }) {
  const { t, lang } = useT();
  const sep = ' ' + t('screens.catalogue.report.sep') + ' ';
  return (
    <ul className="catalogue-blocking">
      {groups.map((g, i) => {
        const place = placeText(g.act, doc, t, (k) => hasText(k)) + (g.step ? sep + t(g.step) : '');
        return (
          <li key={i}>
            <XCircle size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden className="icon-danger" />
            <FindingText finding={g.finding} doc={doc} />
            {/* The sign leads in the reading direction: "×146" read from the right in Arabic. */}
            {g.count > 1 && (
              <bdi className="finding-count" dir={directionOf(lang)}>
                ×{g.count}
              </bdi>
            )}
            {onJump ? (
              <button type="button" className="finding-act" onClick={() => onJump(g.act)}>
                <bdi>{place}</bdi>
              </button>
            ) : (
              <bdi className="finding-place">{place}</bdi>
            )}
          </li>
        );
      })}
    </ul>
  );
}
