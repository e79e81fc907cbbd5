import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n';
import { Button, TextInput } from './controls';
import { ConfirmDialog, Dialog, FormDialog } from './dialogs';
import { Toasts, useToasts } from './Toasts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('dialogs', () => {
  function Opener({ from }: { from: 'button' | 'cell' }) {
    const [open, setOpen] = useState(false);
    const opener =
      from === 'cell' ? (
        <div role="gridcell" tabIndex={0} onKeyDown={(e) => e.key === 'Enter' && setOpen(true)}>
          cellule
        </div>
      ) : (
        <Button onClick={() => setOpen(true)}>ouvrir</Button>
      );
    return (
      <>
        {opener}
        <Dialog open={open} onOpenChange={setOpen} title="Titre" description="Texte">
          <input aria-label="champ" />
        </Dialog>
      </>
    );
  }

  it.each(['cell', 'button'] as const)('returns the focus to the %s it was opened from', async (from) => {
    render(<Opener from={from} />);
    const opener = from === 'cell' ? screen.getByRole('gridcell') : screen.getByRole('button', { name: 'ouvrir' });
    opener.focus();
    if (from === 'cell') fireEvent.keyDown(opener, { key: 'Enter' });
    else fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Titre' });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it('a confirmation puts the focus on cancel first, and confirming calls back then closes', async () => {
    const confirm = vi.fn();
    function Confirm() {
      const [open, setOpen] = useState(true);
      return (
        <ConfirmDialog
          open={open}
          onOpenChange={setOpen}
          title="Supprimer ?"
          body="Irréversible"
          confirmLabel="Supprimer"
          danger
          onConfirm={confirm}
        />
      );
    }
    render(<Confirm />);
    const dialog = await screen.findByRole('alertdialog', { name: 'Supprimer ?' });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Annuler' })));
    expect(dialog.getAttribute('aria-describedby')).toBeTruthy();
    const yes = screen.getByRole('button', { name: 'Supprimer' });
    expect(yes.className).toContain('button-danger-fill');
    fireEvent.click(yes);
    expect(confirm).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
  });

  describe('the form dialog', () => {
    function Form({ submit }: { submit: (v: Record<string, string>) => Promise<unknown> }) {
      const [open, setOpen] = useState(true);
      return (
        <>
          <Button onClick={() => setOpen(true)}>rouvrir</Button>
          <FormDialog
            open={open}
            onOpenChange={setOpen}
            title="Nouveau client"
            fields={[
              { key: 'name', label: 'Nom' },
              { key: 'phone', label: 'Téléphone', hint: 'Facultatif', ltr: true },
            ]}
            onSubmit={submit}
          />
        </>
      );
    }

    it('cannot be submitted while the name holds only blanks, by button or by Enter', async () => {
      const submit = vi.fn(async () => undefined);
      render(<Form submit={submit} />);
      const name = await screen.findByRole('textbox', { name: 'Nom' });
      await waitFor(() => expect(document.activeElement).toBe(name));
      expect(name.getAttribute('autocomplete')).toBe('off');
      expect(screen.getByText('Obligatoire')).toBeTruthy();
      fireEvent.change(name, { target: { value: '   ' } });
      const create = screen.getByRole('button', { name: 'Créer' });
      expect((create as HTMLButtonElement).disabled).toBe(true);
      fireEvent.submit(name.closest('form')!);
      expect(submit).not.toHaveBeenCalled();
      fireEvent.change(name, { target: { value: ' Atelier Benali ' } });
      expect((create as HTMLButtonElement).disabled).toBe(false);
      fireEvent.submit(name.closest('form')!);
      await waitFor(() => expect(submit).toHaveBeenCalledTimes(1));
      // Texts as typed; a field never touched is absent.
      expect(submit).toHaveBeenCalledWith({ name: ' Atelier Benali ' });
    });

    it('runs one submit at a time, shows a failure, and is cleared when opened again', async () => {
      let fail!: (e: unknown) => void;
      const submit = vi.fn(() => new Promise((_, reject) => (fail = reject)));
      render(<Form submit={submit} />);
      const name = await screen.findByRole('textbox', { name: 'Nom' });
      fireEvent.change(name, { target: { value: 'Benali' } });
      fireEvent.submit(name.closest('form')!);
      fireEvent.submit(name.closest('form')!);
      expect(submit).toHaveBeenCalledTimes(1);
      expect(screen.getByRole('button', { name: 'Créer' }).getAttribute('aria-busy')).toBe('true');
      await act(async () => fail({ code: 'E_NAME_EXISTS', params: {} }));
      const alert = screen.getByRole('alert');
      expect(alert.textContent).toMatch(/^Échec de l’action : /);
      expect(alert.textContent).not.toContain('E_NAME_EXISTS:');
      fireEvent.keyDown(name, { key: 'Escape' });
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      fireEvent.click(screen.getByRole('button', { name: 'rouvrir' }));
      const again = await screen.findByRole('textbox', { name: 'Nom' });
      expect((again as HTMLInputElement).value).toBe('');
      expect(screen.queryByRole('alert')).toBeNull();
    });
  });
});

describe('a field', () => {
  it('shows its error only once the control has been left, and is described by it', () => {
    render(<TextInput label="Largeur" hint="En mm" error="Trop grand" />);
    const input = screen.getByRole('textbox', { name: 'Largeur' });
    expect(screen.queryByText('Trop grand')).toBeNull();
    expect(input.getAttribute('aria-invalid')).toBeNull();
    fireEvent.blur(input);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    const described = input.getAttribute('aria-describedby')!.split(' ').map((id) => document.getElementById(id)?.textContent);
    expect(described).toEqual(['En mm', 'Trop grand']);
  });
});

describe('toasts', () => {
  function Shower() {
    const { show } = useToasts();
    return (
      <Button onClick={() => ['un', 'deux', 'trois', 'quatre'].forEach((m) => show({ kind: 'info', message: m }))}>
        montrer
      </Button>
    );
  }

  it('a fourth toast leaves the three newest, and each closes by itself after 5 s', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    render(
      <Toasts>
        <Shower />
      </Toasts>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'montrer' }));
    const shown = () => [...document.querySelectorAll('.toast-message')].map((t) => t.textContent);
    expect(shown()).toEqual(['deux', 'trois', 'quatre']);
    expect(screen.getAllByRole('button', { name: 'Fermer' })).toHaveLength(3);
    expect(screen.getByRole('region', { name: /Notifications/ })).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(5100));
    await act(async () => vi.advanceTimersByTime(500));
    expect(shown()).toEqual([]);
  });
});
