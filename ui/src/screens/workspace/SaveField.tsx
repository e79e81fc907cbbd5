// A text field that saves itself: on leaving it or on Enter, when its text
// differs from the stored value. What the user typed stays until the stored
// value changes or the save succeeds; a refusal shows under the field.
import { useEffect, useId, useRef, useState, type Ref } from 'react';
import { useFresh } from '../../client/fresh';

export type SaveFieldProps = {
  label: string;
  value: string;
  // Resolves to the refusal text, or null when the value was taken.
  onSave: (text: string) => Promise<string | null>;
  hint?: string;
  placeholder?: string;
  ltr?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  className?: string;
};

export function SaveField({ label, value, onSave, hint, placeholder, ltr, inputRef, className }: SaveFieldProps) {
  const id = useId();
  const [text, setText] = useState(value);
  const [error, setError] = useState<string | null>(null);
  const saving = useRef(false);
  const fresh = useFresh();
  // A new stored value replaces what was typed.
  useEffect(() => {
    setText(value);
    setError(null);
  }, [value]);

  const save = async () => {
    if (saving.current || text === value) return;
    saving.current = true;
    const saved = onSave(text).finally(() => (saving.current = false));
    setError(await fresh(saved));
  };

  const hintId = hint ? `${id}-hint` : undefined;
  const errorId = error ? `${id}-error` : undefined;
  return (
    <div className={`field ${className ?? ''}`}>
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      <input
        id={id}
        ref={inputRef}
        className="input"
        value={text}
        placeholder={placeholder}
        dir={ltr ? 'ltr' : undefined}
        autoComplete="off"
        spellCheck={false}
        aria-invalid={error ? true : undefined}
        aria-describedby={[hintId, errorId].filter(Boolean).join(' ') || undefined}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void save()}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void save();
          }
        }}
      />
      {hint && (
        <p id={hintId} className="field-hint">
          {hint}
        </p>
      )}
      {error && (
        <p id={errorId} className="field-error">
          {error}
        </p>
      )}
    </div>
  );
}
