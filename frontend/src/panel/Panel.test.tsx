import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeServer } from '../test/fakeServer';
import { resetStore, useStore } from '../store';
import { Panel } from './Panel';

describe('the panel for the keyboard', () => {
  beforeEach(() => {
    resetStore();
    installFakeServer({
      '/api/results': { body: { open: false, results: null, title: 'Gobierno', total: 0 } },
      '/api/participation': { body: { byCourse: null, total: 0, voted: 0 } },
      '/api/elections': { body: { elections: null } },
      '/api/institution': { body: { name: '' } },
    });
    useStore.setState({ role: 'admin' });
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  const focused = () => document.activeElement?.textContent;
  const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });

  it('starts with "Saltar al contenido", which leads to the tab shown', async () => {
    await act(async () => render(<Panel />));
    const focusable = document.querySelectorAll('a[href], button, input, select, textarea');
    const skip = focusable[0] as HTMLAnchorElement;
    expect(skip.textContent).toBe('Saltar al contenido');
    const target = document.getElementById(skip.hash.slice(1));
    expect(target?.contains(screen.getByRole('tabpanel'))).toBe(true);
  });

  it('moves among the tabs with the arrows, Home and End, and selects only when asked', async () => {
    await act(async () => render(<Panel />));
    const tabs = screen.getAllByRole('tab');
    expect(tabs.filter((tab) => tab.tabIndex === 0).map((tab) => tab.textContent)).toEqual([
      'Elecciones',
    ]);
    tabs[0].focus();
    for (const [key, expected] of [
      ['ArrowRight', 'Cargos'],
      ['ArrowDown', 'Grados y cursos'],
      ['ArrowUp', 'Cargos'],
      ['End', 'Usuarios'],
      ['ArrowRight', 'Elecciones'],
      ['ArrowLeft', 'Usuarios'],
      ['Home', 'Elecciones'],
      ['ArrowLeft', 'Usuarios'],
    ]) {
      press(key);
      expect(focused(), key).toBe(expected);
    }
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Elecciones');
    await act(async () => fireEvent.click(document.activeElement!));
    const selected = screen.getByRole('tab', { selected: true });
    expect(selected.textContent).toBe('Usuarios');
    expect(selected.tabIndex).toBe(0);
    expect(tabs[0].tabIndex).toBe(-1);
  });
});
