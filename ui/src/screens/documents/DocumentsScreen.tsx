// The documents screen: every exported file without a project; for one
// project, the workshop pack chosen, previewed and exported as one PDF, or
// chosen lists as CSV files, with that project's exported files.
import { FileText, FolderOpen, X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { docExport, docExportCsv, docList, docOpen, docRemove, docReveal, useList, wsPackView } from '../../client/client';
import type { CsvList, ExportRow, PackDocument as PackKind, PackView } from '../../client/documents';
import { codeOf, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { PackDocument } from '../../documents/pack/PackDocument';
import { LANGUAGES, useT, type Lang } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { projectHash, useRoute } from '../../shell/routes';
import { Alert, Button, EmptyState, HashLink, ICON_SIZES, Ltr, Num, Panel, Segmented, StatusPill } from '../../widgets/controls';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { useToasts } from '../../widgets/Toasts';
import { PACK_DOCUMENTS, CSV_LISTS, LANGUAGE_KEYS, chosenIn, fileName, previewZoom, toggled } from './logic';
import '../screens.css';
import './documents.css';

export function DocumentsScreen() {
  const [, , parsed] = useRoute();
  if (parsed.id === null) return <ExportedFilesView />;
  return <ProjectDocumentsView key={parsed.id} projectId={parsed.id} />;
}

function ExportedFilesView() {
  const { t } = useT();
  const desktop = isDesktopShell();
  const list = useList<ExportRow>(() => docList(null), 'all');
  return (
    <div className="documents-screen" data-testid="screen-documents">
      <Panel title={t('screens.documents.pdfList')} className="documents-all">
        {desktop ? (
          <ExportList items={list.items} error={list.error} reload={list.reload} withProject />
        ) : (
          <Alert kind="info">{t('screens.documents.desktopOnly')}</Alert>
        )}
      </Panel>
    </div>
  );
}

type ListProps = { items: ExportRow[]; error: string | null; reload: () => Promise<void>; withProject: boolean };

export function ExportList({ items, error, reload, withProject }: ListProps) {
  const { t } = useT();
  const [actionError, setActionError] = useState<string | null>(null);
  if (error !== null) return <Alert kind="danger">{t('screens.documents.loadFailed', { error })}</Alert>;

  const act = async (action: (id: number) => Promise<unknown>, id: number) => {
    try {
      await action(id);
      setActionError(null);
    } catch (e) {
      setActionError(t('screens.documents.failed', { error: issueMessage(e) }));
    }
    await reload();
  };

  return (
    <div className="export-list">
      {actionError !== null && <Alert kind="danger">{actionError}</Alert>}
      {items.length === 0 ? (
        <EmptyState
          compact
          icon={FileText}
          title={t('screens.documents.listTitle')}
          body={t(withProject ? 'screens.documents.listBody' : 'screens.documents.listBodyProject')}
        />
      ) : (
        <ul className="export-rows">
          {items.map((row) => (
            <li key={row.id} className={row.missing ? 'export-row export-row--missing' : 'export-row'}>
              <div className="export-row-text">
                <strong className="export-name">
                  <Ltr>{fileName(row.path)}</Ltr>
                </strong>
                <span className="export-facts muted">
                  {[
                    ...(withProject ? [<Ltr key="c">{row.customerName}</Ltr>, <Ltr key="p">{row.projectName}</Ltr>] : []),
                    <span key="d">{row.documents.map((d) => t('pack.doc.' + d)).join(', ')}</span>,
                    <span key="l">{t('screens.documents.' + LANGUAGE_KEYS[row.language])}</span>,
                    <span key="n">{t('screens.documents.planNo', { id: row.planId })}</span>,
                    <Num key="t">{row.createdAt}</Num>,
                  ].flatMap((part, i) => (i === 0 ? [part] : [' · ', part]))}
                </span>
                {row.missing && <StatusPill status="warning" label={t('screens.documents.missing')} />}
              </div>
              <div className="export-row-actions">
                <Button size="sm" disabled={row.missing} onClick={() => void act(docOpen, row.id)}>
                  <FileText size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
                  {t('screens.documents.open')}
                </Button>
                <Button size="sm" disabled={row.missing} onClick={() => void act(docReveal, row.id)}>
                  <FolderOpen size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
                  {t('screens.documents.showInFolder')}
                </Button>
                <Button size="sm" variant="ghost" onClick={() => void act(docRemove, row.id)}>
                  <X size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
                  {t('screens.documents.remove')}
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

type Format = 'pdf' | 'csv';
type PreviewError = { code: string | null; message: string };

function ProjectDocumentsView({ projectId }: { projectId: number }) {
  const { t, lang: pageLang } = useT();
  const { show } = useToasts();
  const desktop = isDesktopShell();
  const fresh = useFresh();
  const [documents, setDocuments] = useState<PackKind[]>(PACK_DOCUMENTS);
  const [format, setFormat] = useState<Format>('pdf');
  const [lists, setLists] = useState<CsvList[]>(CSV_LISTS);
  const [chosenLang, setChosenLang] = useState<Lang | null>(null);
  const [preview, setPreview] = useState<PackView | null>(null);
  const [previewError, setPreviewError] = useState<PreviewError | null>(null);
  const [exporting, setExporting] = useState(false);
  const [exportError, setExportError] = useState<string | null>(null);
  const files = useList<ExportRow>(() => docList(projectId), projectId);
  const language = chosenLang ?? pageLang;
  const documentsKey = documents.join('+');

  useEffect(() => {
    fresh.renew('preview');
    setPreview(null);
    setPreviewError(null);
    if (!desktop || documents.length === 0) return;
    fresh(wsPackView({ project: projectId, documents, language }), 'preview').then(setPreview, (e: unknown) =>
      setPreviewError({ code: codeOf(e), message: issueMessage(e) }),
    );
    // The documents are compared by their names, not by the array.
  }, [projectId, documentsKey, language, desktop, fresh]);

  const noPlan = previewError?.code === 'E_NO_PLAN';
  const chosen = format === 'csv' ? lists.length > 0 : documents.length > 0;

  const runExport = async () => {
    setExporting(true);
    setExportError(null);
    try {
      if (format === 'csv') {
        const rows = await fresh(docExportCsv({ project: projectId, lists, language }));
        show({ kind: 'success', message: t('screens.documents.exportedCsv', { n: `\u2066${rows.length}\u2069` }) });
      } else {
        const row = await fresh(docExport({ project: projectId, documents, language }));
        show({ kind: 'success', message: t('screens.documents.exported', { name: `\u2066${fileName(row.path)}\u2069` }) });
      }
    } catch (e) {
      setExportError(t('screens.documents.failed', { error: issueMessage(e) }));
    }
    if (!fresh.shown()) return;
    setExporting(false);
    await files.reload();
  };

  const exportPane = (
    <Panel title={t('screens.documents.choose')} className="screen-pane documents-export">
      <div className="documents-form">
        <p className="documents-links">
          <HashLink to={projectHash(projectId)}>{t('screens.documents.backToProject')}</HashLink>
          {' · '}
          <HashLink to={projectHash(projectId, 'devis')}>{t('screens.devis.title')}</HashLink>
        </p>
        <Segmented
          label={t('screens.documents.format')}
          value={format}
          onValueChange={(v) => setFormat(v as Format)}
          options={[
            { value: 'pdf', label: t('screens.documents.formatPdf') },
            { value: 'csv', label: t('screens.documents.formatCsv') },
          ]}
        />
        <fieldset className="documents-choice">
          <legend>{t(format === 'csv' ? 'screens.documents.chooseCsv' : 'screens.documents.choose')}</legend>
          {(format === 'csv' ? CSV_LISTS : PACK_DOCUMENTS).map((name) => (
            <label key={name} className="documents-check">
              <input
                type="checkbox"
                checked={format === 'csv' ? chosenIn(lists, name) : chosenIn(documents, name)}
                onChange={() =>
                  format === 'csv'
                    ? setLists((l) => toggled(CSV_LISTS, l, name as CsvList))
                    : setDocuments((d) => toggled(PACK_DOCUMENTS, d, name as PackKind))
                }
              />
              {t('pack.doc.' + name)}
            </label>
          ))}
        </fieldset>
        <Segmented
          label={t('screens.documents.language')}
          value={language}
          onValueChange={(v) => setChosenLang(v as Lang)}
          options={LANGUAGES.map((l) => ({ value: l, label: t('screens.documents.' + LANGUAGE_KEYS[l]) }))}
        />
        {!chosen && (
          <p className="muted">{t(format === 'csv' ? 'screens.documents.chooseOneList' : 'screens.documents.chooseOne')}</p>
        )}
        {noPlan && (
          <Alert kind="info">
            {t('screens.documents.noPlan')}{' '}
            <HashLink to={projectHash(projectId, 'cutting')}>{t('screens.documents.openCutting')}</HashLink>
          </Alert>
        )}
        {exportError !== null && <Alert kind="danger">{exportError}</Alert>}
        <div>
          <Button
            variant="primary"
            loading={exporting}
            disabled={!desktop || !chosen || noPlan || exporting}
            onClick={() => void runExport()}
          >
            {t(format === 'csv' ? 'screens.documents.exportCsv' : 'screens.documents.export')}
          </Button>
        </div>
        <h3 className="documents-files-title">{t('screens.documents.pdfListProject')}</h3>
        <ExportList items={files.items} error={files.error} reload={files.reload} withProject={false} />
      </div>
    </Panel>
  );

  const previewPane = (
    <Panel title={t('screens.documents.preview')} className="screen-pane documents-preview">
      <PreviewFrame label={t('screens.documents.previewNote')}>
        {!desktop ? (
          <p className="muted">{t('screens.documents.desktopOnly')}</p>
        ) : previewError !== null && !noPlan ? (
          <Alert kind="danger">{previewError.message}</Alert>
        ) : preview !== null ? (
          <PackDocument pack={preview} />
        ) : null}
      </PreviewFrame>
    </Panel>
  );

  return (
    <div className="documents-screen pane-screen" data-testid="screen-documents">
      <PaneLayout
        id="documents"
        panes={[
          { id: 'export', label: t('screens.documents.choose'), weight: 1, content: exportPane },
          { id: 'preview', label: t('screens.documents.preview'), weight: 1.4, content: previewPane },
        ]}
      />
    </div>
  );
}

// The paper of the preview, scaled to the width of its frame.
function PreviewFrame({ label, children }: { label: string; children: ReactNode }) {
  const frame = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState(1);
  useEffect(() => {
    const el = frame.current;
    if (!el) return;
    const measure = () => setZoom(previewZoom(el.clientWidth));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={frame} className="documents-page-frame" tabIndex={0} aria-label={label} role="region">
      <div className="documents-paper" style={{ zoom }}>
        {children}
      </div>
    </div>
  );
}
