import * as Tooltip from '@radix-ui/react-tooltip';
import { BookOpen, Boxes, FileText, House, PanelLeftClose, PanelLeftOpen, Scissors, Settings, Users, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useFresh } from '../client/fresh';
import { useT } from '../i18n';
import { usePrefs } from './prefs';
import type { Route } from './routes';
import { uiStore } from '../client/uiStore';
import { HashLink } from '../widgets/controls';

const ICONS: Record<Route, LucideIcon> = {
  home: House,
  customers: Users,
  cutting: Scissors,
  documents: FileText,
  catalogue: BookOpen,
  stock: Boxes,
  settings: Settings,
};

const GROUPS: Route[][] = [['home', 'customers', 'cutting', 'documents'], ['catalogue', 'stock']];

function Entry({ route, current, collapsed }: { route: Route; current: boolean; collapsed: boolean }) {
  const { t } = useT();
  const { dir } = usePrefs();
  const Icon = ICONS[route];
  const label = t('nav.' + route);
  const link = (
    <HashLink
      className="rail-link"
      to={'#/' + route}
      aria-current={current ? 'page' : undefined}
      title={collapsed ? undefined : label}
      aria-label={collapsed ? label : undefined}
    >
      <Icon size={18} aria-hidden />
      {!collapsed && <span className="rail-text">{label}</span>}
    </HashLink>
  );
  if (!collapsed) return <li>{link}</li>;
  return (
    <li>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>{link}</Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content className="tooltip" side={dir === 'rtl' ? 'left' : 'right'} sideOffset={6}>
            {label}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </li>
  );
}

export function NavRail({ route }: { route: Route }) {
  const { t } = useT();
  const [collapsed, setCollapsed] = useState(false);
  const fresh = useFresh();

  useEffect(() => {
    fresh(uiStore.get('rail:collapsed'))
      .then((v) => v === '1' && setCollapsed(true))
      .catch(() => undefined);
  }, [fresh]);

  const toggle = () => {
    const next = !collapsed;
    setCollapsed(next);
    uiStore.set('rail:collapsed', next ? '1' : '0').catch(() => undefined);
  };
  const Toggle = collapsed ? PanelLeftOpen : PanelLeftClose;

  return (
    <nav className="rail" data-region="rail" data-collapsed={collapsed} tabIndex={-1} aria-label={t('shell.rail')}>
      <div className="rail-head">
        <svg className="rail-mark" viewBox="0 0 22 22" width="22" height="22" aria-hidden>
          <rect x="1" y="1" width="20" height="20" rx="5" fill="var(--accent)" />
          <path d="M6 7h10M11 7v9" stroke="#fff" strokeWidth="2" strokeLinecap="round" />
        </svg>
        {!collapsed && <span className="rail-name">{t('shell.name')}</span>}
      </div>
      <Tooltip.Provider delayDuration={400}>
        {GROUPS.map((group, i) => (
          <ul className="rail-group" key={i}>
            {group.map((r) => (
              <Entry key={r} route={r} current={r === route} collapsed={collapsed} />
            ))}
          </ul>
        ))}
        <ul className="rail-group rail-foot">
          <Entry route="settings" current={route === 'settings'} collapsed={collapsed} />
          <li>
            <button
              type="button"
              className="rail-link rail-toggle"
              onClick={toggle}
              aria-label={t(collapsed ? 'shell.expand' : 'shell.collapse')}
              title={t(collapsed ? 'shell.expand' : 'shell.collapse')}
            >
              <Toggle size={18} aria-hidden className="mirror-rtl" />
            </button>
          </li>
        </ul>
      </Tooltip.Provider>
    </nav>
  );
}
