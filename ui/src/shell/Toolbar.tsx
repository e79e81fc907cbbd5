import { Copy, Redo2, Search, Trash2, Undo2 } from 'lucide-react';
import { useT } from '../i18n';
import type { ParsedRoute } from './routes';
import { undoRedoLabel, useScreenActions } from './screenActions';

function ToolButton({ label, onClick, disabled, children }: { label: string; onClick: () => void; disabled: boolean; children: React.ReactNode }) {
  return (
    <button type="button" className="icon-button" aria-label={label} title={label} onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}

export function Toolbar({ parsed, onOpenPalette }: { parsed: ParsedRoute; onOpenPalette: () => void }) {
  const { t, lang } = useT();
  const actions = useScreenActions();
  const title = parsed.view === 'devis' ? t('screens.devis.title') : t('nav.' + parsed.route);
  return (
    <header className="toolbar">
      <h1 className="toolbar-title">{title}</h1>
      {actions && (
        <div className="toolbar-group" role="toolbar" aria-label={t('screens.workspace.actions')}>
          <ToolButton label={undoRedoLabel('undo', actions.undoLabel, lang)} onClick={actions.undo} disabled={!actions.canUndo}>
            <Undo2 size={18} aria-hidden className="mirror-rtl" />
          </ToolButton>
          <ToolButton label={undoRedoLabel('redo', actions.redoLabel, lang)} onClick={actions.redo} disabled={!actions.canRedo}>
            <Redo2 size={18} aria-hidden className="mirror-rtl" />
          </ToolButton>
          {!actions.historyOnly && (
            <>
              <ToolButton label={t('screens.workspace.duplicate')} onClick={actions.duplicate} disabled={!actions.hasRow}>
                <Copy size={18} aria-hidden />
              </ToolButton>
              <ToolButton label={t('screens.workspace.remove')} onClick={actions.remove} disabled={!actions.hasRow}>
                <Trash2 size={18} aria-hidden />
              </ToolButton>
            </>
          )}
        </div>
      )}
      <button type="button" className="search-button" aria-haspopup="dialog" onClick={onOpenPalette}>
        <Search size={16} aria-hidden />
        <span className="search-text">{t('palette.trigger')}</span>
        <kbd className="kbd">Ctrl+K</kbd>
      </button>
    </header>
  );
}
