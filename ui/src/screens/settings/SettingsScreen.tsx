// Every setting of the program on one page. Appearance changes apply and
// are stored at once; the workshop rounding, the cutting settings and the
// quote settings are saved each by its own button; then the backups and what
// this build is.
import { LANGUAGES, LANGUAGE_NAMES, useT, type Lang } from '../../i18n';
import { DENSITIES, THEMES, usePrefs, type Density, type Theme } from '../../shell/prefs';
import { PrefGroup, PrefRow, Segmented, Select } from '../../widgets/controls';
import { AboutSection } from './AboutSection';
import { BackupsSection } from './BackupsSection';
import { CuttingSettingsSection } from './CuttingSettingsSection';
import { FinishesColoursSection } from './FinishesColoursSection';
import { isDesktopShell } from '../../client/internals';
import { DevisSettingsSection } from '../quote-settings/DevisSettingsSection';
import { RoundingSection } from './RoundingSection';
import '../screens.css';

export function SettingsScreen() {
  const { t } = useT();
  const { prefs, setPref } = usePrefs();
  return (
    <div className="settings-screen">
      <section className="settings-section">
        <h2>{t('settings.appearance')}</h2>
        <PrefGroup>
          <PrefRow
            label={t('settings.language')}
            control={
              <Select
                label={t('settings.language')}
                value={prefs.lang}
                options={LANGUAGES.map((l) => ({ value: l, label: LANGUAGE_NAMES[l] }))}
                onValueChange={(v) => setPref('lang', v as Lang)}
              />
            }
          />
          <PrefRow
            label={t('settings.theme')}
            control={
              <Segmented
                label={t('settings.theme')}
                value={prefs.theme}
                options={THEMES.map((v) => ({ value: v, label: t('theme.' + v) }))}
                onValueChange={(v) => setPref('theme', v as Theme)}
              />
            }
          />
          <PrefRow
            label={t('settings.density')}
            control={
              <Segmented
                label={t('settings.density')}
                value={prefs.density}
                options={DENSITIES.map((v) => ({ value: v, label: t('density.' + v) }))}
                onValueChange={(v) => setPref('density', v as Density)}
              />
            }
          />
        </PrefGroup>
      </section>
      <section className="settings-section">
        <h2>{t('settings.workshop')}</h2>
        <RoundingSection />
        <CuttingSettingsSection />
      </section>
      {isDesktopShell() && <DevisSettingsSection />}
      {isDesktopShell() && <FinishesColoursSection />}
      <BackupsSection />
      <AboutSection />
    </div>
  );
}
