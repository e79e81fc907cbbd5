// The application's permanent frame: rail, toolbar, main region with the
// current screen behind its error boundary, status bar, command palette.
import { useCallback, useEffect, useMemo, useState, type ComponentType } from 'react';
import { useT } from '../i18n';
import { backupNow, restoredBackup, setBackupError } from '../client/backups';
import { errorText } from '../client/errors';
import { useFresh } from '../client/fresh';
import { useToasts } from '../widgets/Toasts';
import { QuickAddDialog } from '../items/QuickAddDialog';
import { isDesktopShell } from '../client/internals';
import { useGlobalKeys, useRegionCycling } from './keys';
import { CommandPalette } from './palette/CommandPalette';
import { paletteCommands } from './palette/commands';
import { usePrefs } from './prefs';
import { navigate, useRoute, type ParsedRoute } from './routes';
import { useScreenActions } from './screenActions';
import { NavRail } from './NavRail';
import { ScreenBoundary } from './ScreenBoundary';
import { StatusBar } from './StatusBar';
import { Toolbar } from './Toolbar';
import { uiStore } from '../client/uiStore';
import { isolate } from '../client/errors';
import './shell.css';

// The toast of a restore applied at this start, once the page speaks the
// stored language: the notice is read before the preferences are.
function useRestoreNotice() {
  const { show } = useToasts();
  const { t, lang } = useT();
  const { prefs, ready } = usePrefs();
  const fresh = useFresh();
  const [restored, setRestored] = useState<string | null>(null);
  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh(restoredBackup()).then(setRestored, () => undefined);
  }, [fresh]);
  useEffect(() => {
    if (restored === null || !ready || lang !== prefs.lang) return;
    show({
      kind: 'success',
      message: restored ? t('settings.restored', { date: isolate(restored) }) : t('settings.restoredFile'),
    });
    setRestored(null);
  }, [restored, ready, lang, prefs.lang, show, t]);
}

// `screenFor`: the screen of each route, given by the page that puts the
// frame and the screens together.
export function AppShell({ screenFor }: { screenFor: (parsed: ParsedRoute) => ComponentType }) {
  const { t, lang } = useT();
  const { setPref, loadError } = usePrefs();
  const { show } = useToasts();
  const [route, , parsed] = useRoute();
  const actions = useScreenActions();
  const [paletteOpen, setPaletteOpen] = useState(false);

  useGlobalKeys(paletteOpen, setPaletteOpen);
  useRegionCycling();
  useRestoreNotice();

  useEffect(() => {
    if (parsed.id !== null && parsed.view !== 'customer') {
      uiStore.set('lastProject', String(parsed.id)).catch(() => undefined);
    }
  }, [parsed.id, parsed.view]);

  const backup = useCallback(() => {
    setBackupError(null);
    backupNow().then(
      () => show({ kind: 'success', message: t('settings.backupDone') }),
      (e: unknown) => {
        setBackupError(errorText(e));
        navigate('settings');
      },
    );
  }, [show, t]);

  const commands = useMemo(
    () => paletteCommands({ t, lang, setPref, actions, backup }),
    [t, lang, setPref, actions, backup],
  );

  const Screen = screenFor(parsed);
  return (
    <div className="app-shell">
      <NavRail route={route} />
      <Toolbar parsed={parsed} onOpenPalette={() => setPaletteOpen(true)} />
      <main className="main" data-region="main" tabIndex={-1} aria-label={t('shell.main')}>
        {loadError !== null && (
          <div className="alert alert-warning" role="alert">
            {t('shell.prefsError')}
          </div>
        )}
        <ScreenBoundary key={parsed.route + '/' + parsed.view}>
          <Screen />
        </ScreenBoundary>
      </main>
      <StatusBar />
      <CommandPalette open={paletteOpen} onOpenChange={setPaletteOpen} commands={commands} />
      <QuickAddDialog />
    </div>
  );
}
