// How a tab talks to the panel around it: it tells whether its form holds
// unsaved changes, and it can send the user to another tab. Leaving a tab
// with unsaved changes asks first; closing or reloading the page asks
// through the browser's own prompt.
import { createContext, useCallback, useContext, useEffect, useRef } from 'react';
import { type ConfirmOptions, useConfirm } from '../ui';
import type { TabId } from './tabs';

interface PanelNavigation {
  /** Selects the tab, after asking when the current one has unsaved changes. */
  goTo(tab: TabId): void;
  /** Whether the signed-in role sees the tab. */
  canSee(tab: TabId): boolean;
  reportUnsaved(unsaved: boolean): void;
}

const NavigationContext = createContext<PanelNavigation>({
  goTo: () => undefined,
  canSee: () => false,
  reportUnsaved: () => undefined,
});

export const NavigationProvider = NavigationContext.Provider;

export function usePanelNavigation(): PanelNavigation {
  return useContext(NavigationContext);
}

/** Tells the panel whether this tab's form holds unsaved changes. */
export function useUnsavedChanges(unsaved: boolean): void {
  const { reportUnsaved } = usePanelNavigation();
  useEffect(() => reportUnsaved(unsaved), [unsaved, reportUnsaved]);
  useEffect(() => () => reportUnsaved(false), [reportUnsaved]);
}

export const discardQuestion: ConfirmOptions = {
  title: '¿Descartar los cambios sin guardar?',
  cancel: 'Seguir editando',
  confirm: 'Descartar',
  variant: 'danger',
};

/**
 * The panel's side: whether the shown tab has unsaved changes, a function
 * that resolves to true when it may be left (asking when needed), and the
 * dialog to render.
 */
export function useLeaveGuard() {
  const unsaved = useRef(false);
  const [dialog, confirm] = useConfirm();

  useEffect(() => {
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!unsaved.current) return;
      event.preventDefault();
      event.returnValue = ''; // older browsers show the prompt only with this set
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, []);

  const reportUnsaved = useCallback((value: boolean) => {
    unsaved.current = value;
  }, []);

  const mayLeave = useCallback(async () => {
    if (!unsaved.current) return true;
    const discard = await confirm(discardQuestion);
    if (discard) unsaved.current = false;
    return discard;
  }, [confirm]);

  return { dialog, reportUnsaved, mayLeave };
}
