// Passing notices: at most three at once, each closing by itself after 5 s
// (paused while hovered, focused or while the window is in the background).
import * as Toast from '@radix-ui/react-toast';
import { AlertTriangle, CheckCircle2, Info, X, XCircle } from 'lucide-react';
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { directionOf, useT } from '../i18n';

export type ToastKind = 'info' | 'success' | 'warning' | 'danger';
type Item = { id: number; kind: ToastKind; message: string };
type Show = (toast: { kind: ToastKind; message: string }) => void;

const ToastContext = createContext<Show | null>(null);

export function useToasts(): { show: Show } {
  const show = useContext(ToastContext);
  if (!show) throw new Error('useToasts must be used inside Toasts');
  return { show };
}

const ICONS = { info: Info, success: CheckCircle2, warning: AlertTriangle, danger: XCircle };

export function Toasts({ children }: { children: ReactNode }) {
  const { t, lang } = useT();
  const dir = directionOf(lang);
  const [items, setItems] = useState<Item[]>([]);
  const next = useRef(1);
  const show = useCallback<Show>(({ kind, message }) => {
    const id = next.current++;
    setItems((list) => [...list, { id, kind, message }].slice(-3));
  }, []);
  const drop = (id: number) => setItems((list) => list.filter((i) => i.id !== id));
  const value = useMemo(() => show, [show]);
  return (
    <ToastContext.Provider value={value}>
      <Toast.Provider duration={5000} swipeDirection={dir === 'rtl' ? 'left' : 'right'} label={t('ui.notifications')}>
        {children}
        {items.map((item) => {
          const Icon = ICONS[item.kind];
          return (
            <Toast.Root
              key={item.id}
              className={`toast toast-${item.kind}`}
              type="background"
              onOpenChange={(open) => !open && drop(item.id)}
            >
              <Icon size={18} strokeWidth={1.5} aria-hidden className="toast-icon" />
              <Toast.Description className="toast-message">{item.message}</Toast.Description>
              <Toast.Close className="toast-close" aria-label={t('ui.close')}>
                <X size={14} strokeWidth={1.5} aria-hidden />
              </Toast.Close>
            </Toast.Root>
          );
        })}
        <Toast.Viewport className="toast-viewport" hotkey={['F8']} label={t('ui.notifications')} />
      </Toast.Provider>
    </ToastContext.Provider>
  );
}
