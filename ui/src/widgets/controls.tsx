// The small widgets every screen is built from: buttons, tooltips, key hints,
// left-to-right runs, form fields and choices, tabs, menus, panels and
// notices. They take their texts already translated.
import * as RadioGroup from '@radix-ui/react-radio-group';
import * as RadixMenu from '@radix-ui/react-dropdown-menu';
import * as RadixSelect from '@radix-ui/react-select';
import * as RadixSwitch from '@radix-ui/react-switch';
import * as RadixTabs from '@radix-ui/react-tabs';
import * as RadixTooltip from '@radix-ui/react-tooltip';
import {
  AlertTriangle,
  Check,
  CheckCircle2,
  ChevronDown,
  CircleDashed,
  Info,
  Loader2,
  XCircle,
  type LucideIcon,
} from 'lucide-react';
import {
  createContext,
  type AnchorHTMLAttributes,
  useContext,
  useId,
  useState,
  type ButtonHTMLAttributes,
  type HTMLAttributes,
  type InputHTMLAttributes,
  type ReactElement,
  type ReactNode,
  type Ref,
} from 'react';
import './widgets.css';

export const ICON_SIZES = { xs: 14, sm: 16, md: 18, lg: 20 } as const;

// --- buttons and hints -------------------------------------------------------

export type ButtonVariant = 'secondary' | 'primary' | 'ghost' | 'danger' | 'danger-fill';

export type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: ButtonVariant;
  size?: 'md' | 'sm';
  loading?: boolean;
  ref?: Ref<HTMLButtonElement>;
};

export function Button({
  variant = 'secondary',
  size = 'md',
  loading = false,
  disabled,
  type = 'button',
  className,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      className={`button button-${variant} button-${size} ${className ?? ''}`}
    >
      {loading && <Loader2 className="spin" size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />}
      {children}
    </button>
  );
}

export function Tooltip({ label, children }: { label: string; children: ReactElement }) {
  return (
    <RadixTooltip.Provider delayDuration={400}>
      <RadixTooltip.Root>
        <RadixTooltip.Trigger asChild>{children}</RadixTooltip.Trigger>
        <RadixTooltip.Portal>
          <RadixTooltip.Content className="tooltip" sideOffset={6}>
            {label}
          </RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
}

export type IconButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  icon: LucideIcon;
  label: string;
  mirror?: boolean;
  size?: 'md' | 'sm';
  ref?: Ref<HTMLButtonElement>;
};

export function IconButton({ icon: Icon, label, mirror, size = 'md', className, type = 'button', ...rest }: IconButtonProps) {
  return (
    <Tooltip label={label}>
      <button {...rest} type={type} aria-label={label} className={`icon-button button-${size} ${className ?? ''}`}>
        <Icon
          size={size === 'sm' ? ICON_SIZES.sm : ICON_SIZES.md}
          strokeWidth={1.5}
          aria-hidden
          className={mirror ? 'mirror-rtl' : undefined}
        />
      </button>
    </Tooltip>
  );
}

// A link to one of the page's own routes ("#/..."). It carries no address
// of its own, so the window never shows one in a status bubble, and it
// opens no other window or tab: a click or Enter moves the route.
export type HashLinkProps = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href'> & {
  to: string;
  ref?: Ref<HTMLAnchorElement>;
};

export function HashLink({ to, onClick, onKeyDown, ...rest }: HashLinkProps) {
  const go = () => {
    window.location.hash = to;
  };
  return (
    <a
      role="link"
      tabIndex={0}
      data-to={to}
      {...rest}
      onClick={(e) => {
        onClick?.(e);
        if (e.defaultPrevented) return;
        e.preventDefault();
        go();
      }}
      onKeyDown={(e) => {
        onKeyDown?.(e);
        if (e.defaultPrevented || e.key !== 'Enter') return;
        e.preventDefault();
        go();
      }}
    />
  );
}

export function Kbd({ children }: { children: ReactNode }) {
  return (
    <kbd className="kbd" dir="ltr">
      {children}
    </kbd>
  );
}

export function Ltr({ children }: { children?: ReactNode }) {
  return <bdi dir="ltr">{children}</bdi>;
}

export function Num({ children }: { children?: ReactNode }) {
  return (
    <bdi dir="ltr" className="num">
      {children}
    </bdi>
  );
}

// --- fields ----------------------------------------------------------------

// Inside a settings row, a control takes the row's label and hint.
type RowNames = { labelId: string; hintId?: string };
const PrefRowContext = createContext<RowNames | null>(null);

export type ControlNames = {
  id: string;
  'aria-labelledby'?: string;
  'aria-describedby'?: string;
  'aria-invalid'?: true;
  onBlur: () => void;
};

type FieldProps = {
  label: string;
  hint?: string;
  error?: string | null;
  children: (names: ControlNames) => ReactNode;
};

// Label, control, hint and error. The error waits until the control has been
// left once, so a field is not marked wrong while first typed into.
export function Field({ label, hint, error, children }: FieldProps) {
  const id = useId();
  const row = useContext(PrefRowContext);
  const [left, setLeft] = useState(false);
  const shownError = left && error ? error : null;
  const hintId = `${id}-hint`;
  const errorId = `${id}-error`;
  const describedBy = row
    ? [row.hintId, shownError ? errorId : null]
    : [hint ? hintId : null, shownError ? errorId : null];
  const names: ControlNames = {
    id,
    'aria-labelledby': row ? row.labelId : undefined,
    'aria-describedby': describedBy.filter(Boolean).join(' ') || undefined,
    'aria-invalid': shownError ? true : undefined,
    onBlur: () => setLeft(true),
  };
  if (row) {
    return (
      <div className="field in-row">
        {children(names)}
        {shownError && (
          <p id={errorId} className="field-error">
            {shownError}
          </p>
        )}
      </div>
    );
  }
  return (
    <div className="field">
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      {children(names)}
      {hint && (
        <p id={hintId} className="field-hint">
          {hint}
        </p>
      )}
      {shownError && (
        <p id={errorId} className="field-error">
          {shownError}
        </p>
      )}
    </div>
  );
}

export type TextInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'id'> & {
  label: string;
  hint?: string;
  error?: string | null;
  ref?: Ref<HTMLInputElement>;
};

export function TextInput({ label, hint, error, onBlur, className, ref, ...rest }: TextInputProps) {
  return (
    <Field label={label} hint={hint} error={error}>
      {(names) => (
        <input
          {...rest}
          {...names}
          ref={ref}
          className={`input ${className ?? ''}`}
          onBlur={(e) => {
            names.onBlur();
            onBlur?.(e);
          }}
        />
      )}
    </Field>
  );
}

export type SelectOption = { value: string; label: string };

export type SelectProps = {
  label: string;
  hint?: string;
  error?: string | null;
  value: string;
  onValueChange: (value: string) => void;
  options: SelectOption[];
  disabled?: boolean;
};

export function Select({ label, hint, error, value, onValueChange, options, disabled }: SelectProps) {
  return (
    <Field label={label} hint={hint} error={error}>
      {({ onBlur, ...names }) => (
        <RadixSelect.Root value={value} onValueChange={onValueChange} disabled={disabled}>
          <RadixSelect.Trigger {...names} className="select-trigger" onBlur={onBlur}>
            <RadixSelect.Value />
            <RadixSelect.Icon>
              <ChevronDown size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
            </RadixSelect.Icon>
          </RadixSelect.Trigger>
          <RadixSelect.Portal>
            <RadixSelect.Content className="select-content" position="popper" sideOffset={4}>
              <RadixSelect.Viewport>
                {options.map((option) => (
                  <RadixSelect.Item key={option.value} value={option.value} className="select-item">
                    <RadixSelect.ItemText>{option.label}</RadixSelect.ItemText>
                    <RadixSelect.ItemIndicator className="select-check">
                      <Check size={ICON_SIZES.xs} strokeWidth={1.5} aria-hidden />
                    </RadixSelect.ItemIndicator>
                  </RadixSelect.Item>
                ))}
              </RadixSelect.Viewport>
            </RadixSelect.Content>
          </RadixSelect.Portal>
        </RadixSelect.Root>
      )}
    </Field>
  );
}

export type SwitchProps = {
  label: string;
  hint?: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
};

export function Switch({ label, hint, checked, onCheckedChange, disabled }: SwitchProps) {
  return (
    <Field label={label} hint={hint}>
      {(names) => (
        <RadixSwitch.Root
          {...names}
          className="switch"
          checked={checked}
          onCheckedChange={onCheckedChange}
          disabled={disabled}
        >
          <RadixSwitch.Thumb className="switch-thumb" />
        </RadixSwitch.Root>
      )}
    </Field>
  );
}

export type SegmentedProps = {
  label: string;
  value: string;
  onValueChange: (value: string) => void;
  options: SelectOption[];
};

export function Segmented({ label, value, onValueChange, options }: SegmentedProps) {
  const row = useContext(PrefRowContext);
  return (
    <RadioGroup.Root
      className="segmented"
      value={value}
      onValueChange={onValueChange}
      aria-label={row ? undefined : label}
      aria-labelledby={row?.labelId}
      aria-describedby={row?.hintId}
    >
      {options.map((option) => (
        <RadioGroup.Item key={option.value} value={option.value} className="segment">
          {option.label}
        </RadioGroup.Item>
      ))}
    </RadioGroup.Root>
  );
}

// --- tabs and menus ------------------------------------------------------------

// keepMounted: the content stays mounted, hidden, while another tab is shown,
// so that what it holds survives a look at the other tabs (tabs with a value
// given by the caller only).
export type TabItem = { value: string; label: string; content: ReactNode; keepMounted?: boolean };

export type TabsProps = {
  tabs: TabItem[];
  defaultValue?: string;
  value?: string;
  onValueChange?: (value: string) => void;
  actions?: ReactNode;
  listLabel?: string;
};

export function Tabs({ tabs, defaultValue, value, onValueChange, actions, listLabel }: TabsProps) {
  const controlled = value !== undefined ? { value, onValueChange } : { defaultValue: defaultValue ?? tabs[0]?.value };
  return (
    <RadixTabs.Root className="tabs" {...controlled}>
      <div className="tabs-head">
        <RadixTabs.List className="tabs-list" aria-label={listLabel}>
          {tabs.map((tab) => (
            <RadixTabs.Trigger key={tab.value} value={tab.value} className="tab">
              {tab.label}
            </RadixTabs.Trigger>
          ))}
        </RadixTabs.List>
        {actions && <div className="tabs-actions">{actions}</div>}
      </div>
      {tabs.map((tab) => (
        <RadixTabs.Content
          key={tab.value}
          value={tab.value}
          className="tab-panel"
          {...(tab.keepMounted && value !== undefined ? { forceMount: true, hidden: value !== tab.value } : {})}
        >
          {tab.content}
        </RadixTabs.Content>
      ))}
    </RadixTabs.Root>
  );
}

export type MenuItem = { label: string; onSelect: () => void; disabled?: boolean; danger?: boolean };

export function Menu({ trigger, items }: { trigger: ReactElement; items: MenuItem[] }) {
  return (
    <RadixMenu.Root>
      <RadixMenu.Trigger asChild>{trigger}</RadixMenu.Trigger>
      <RadixMenu.Portal>
        <RadixMenu.Content className="menu" sideOffset={4} align="start">
          {items.map((item, i) => (
            <RadixMenu.Item
              key={i}
              className="menu-item"
              disabled={item.disabled}
              data-danger={item.danger || undefined}
              onSelect={item.onSelect}
            >
              {item.label}
            </RadixMenu.Item>
          ))}
        </RadixMenu.Content>
      </RadixMenu.Portal>
    </RadixMenu.Root>
  );
}

// --- settings rows ---------------------------------------------------------------

export function PrefGroup({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <div className="pref-group" role="group" aria-label={title}>
      {children}
    </div>
  );
}

export function PrefRow({ label, hint, control }: { label: string; hint?: string; control: ReactNode }) {
  const id = useId();
  const names: RowNames = { labelId: `${id}-label`, hintId: hint ? `${id}-hint` : undefined };
  return (
    <div className="pref-row">
      <div className="pref-text">
        <div id={names.labelId} className="pref-label">
          {label}
        </div>
        {hint && (
          <div id={names.hintId} className="pref-hint">
            {hint}
          </div>
        )}
      </div>
      <div className="pref-control">
        <PrefRowContext.Provider value={names}>{control}</PrefRowContext.Provider>
      </div>
    </div>
  );
}

// --- panels and notices ----------------------------------------------------------

export function Panel({
  title,
  actions,
  children,
  ...rest
}: { title: string; actions?: ReactNode; children?: ReactNode } & Omit<HTMLAttributes<HTMLElement>, 'title'>) {
  const id = useId();
  return (
    <section {...rest} aria-labelledby={id} className={`panel ${rest.className ?? ''}`}>
      <div className="panel-head">
        <h2 id={id} className="panel-title">
          {title}
        </h2>
        {actions && <div className="panel-actions">{actions}</div>}
      </div>
      <div className="panel-body">{children}</div>
    </section>
  );
}

export type InspectorSection = { id: string; title: string; rows: { label: ReactNode; value: ReactNode }[] };

export function Inspector({ sections }: { sections: InspectorSection[] }) {
  const [closed, setClosed] = useState<ReadonlySet<string>>(new Set());
  const toggle = (id: string) =>
    setClosed((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return (
    <div className="inspector">
      {sections.map((section) => {
        const open = !closed.has(section.id);
        const bodyId = `inspector-${section.id}`;
        return (
          <div key={section.id} className="inspector-section">
            <h3 className="inspector-heading">
              <button type="button" aria-expanded={open} aria-controls={bodyId} onClick={() => toggle(section.id)}>
                <ChevronDown
                  size={ICON_SIZES.sm}
                  strokeWidth={1.5}
                  aria-hidden
                  className={open ? 'chevron open' : 'chevron'}
                />
                {section.title}
              </button>
            </h3>
            {open && (
              <dl id={bodyId} className="inspector-rows">
                {section.rows.map((row, i) => (
                  <div key={i} className="inspector-row">
                    <dt>{row.label}</dt>
                    <dd>{row.value}</dd>
                  </div>
                ))}
              </dl>
            )}
          </div>
        );
      })}
    </div>
  );
}

export function EmptyState({
  icon: Icon,
  title,
  body,
  action,
  compact,
}: {
  icon: LucideIcon;
  title: string;
  body?: ReactNode;
  action?: ReactNode;
  compact?: boolean;
}) {
  const Heading = compact ? 'h3' : 'h2';
  return (
    <div className={compact ? 'empty-state compact' : 'empty-state'}>
      <Icon size={compact ? 32 : 48} strokeWidth={1.5} aria-hidden className="empty-icon" />
      <Heading className="empty-title">{title}</Heading>
      {body && <p className="empty-body">{body}</p>}
      {action && <div className="empty-action">{action}</div>}
    </div>
  );
}

export type Status = 'draft' | 'validated' | 'warning' | 'error';
const STATUS_ICONS: Record<Status, LucideIcon> = {
  draft: CircleDashed,
  validated: CheckCircle2,
  warning: AlertTriangle,
  error: XCircle,
};

export function StatusPill({ status, label }: { status: Status; label: string }) {
  const Icon = STATUS_ICONS[status];
  return (
    <span className={`status-pill status-${status}`}>
      <Icon size={ICON_SIZES.xs} strokeWidth={1.5} aria-hidden />
      {label}
    </span>
  );
}

export type NoticeKind = 'info' | 'success' | 'warning' | 'danger';
export const KIND_ICONS: Record<NoticeKind, LucideIcon> = {
  info: Info,
  success: CheckCircle2,
  warning: AlertTriangle,
  danger: XCircle,
};

// A refusal told in room kept for it, two lines tall whether a refusal
// shows or not: its coming or going never moves what is around it, nor
// grows a dialog under the pointer.
export function FailureLine({ text }: { text?: string | null }) {
  return (
    <div className="failure-line">
      {text !== undefined && text !== null && (
        <p className="field-error" role="alert">
          {text}
        </p>
      )}
    </div>
  );
}

export function Alert({ kind, children }: { kind: NoticeKind; children: ReactNode }) {
  const Icon = KIND_ICONS[kind];
  const urgent = kind === 'warning' || kind === 'danger';
  return (
    <div role={urgent ? 'alert' : 'status'} className={`alert alert-${kind}`}>
      <Icon size={ICON_SIZES.md} strokeWidth={1.5} aria-hidden className="alert-icon" />
      <div className="alert-content">{children}</div>
    </div>
  );
}
