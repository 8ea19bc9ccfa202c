// The administration panel: a frame of tabs, each one screen of the
// election's life, shown according to the signed-in role.
import {
  type ComponentType,
  type KeyboardEvent,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import type { Results } from '../api';
import { useStore } from '../store';
import {
  BallotBoxIcon,
  Button,
  ChartIcon,
  FileIcon,
  GridIcon,
  type IconProps,
  InstitutionIcon,
  LogOutIcon,
  SheetIcon,
  ShieldIcon,
  StarIcon,
  TrophyIcon,
  UserPlusIcon,
  UsersIcon,
} from '../ui';
import { ConfigLock } from './ConfigLock';
import { PANEL_CYCLE_MS, usePolling } from './usePolling';
import { NavigationProvider, useLeaveGuard } from './navigation';
import { type TabId, type TabInfo, visibleTabs } from './tabs';
import { CandidatesTab } from './tabs/CandidatesTab';
import { CoursesTab } from './tabs/CoursesTab';
import { ElectionsTab } from './tabs/ElectionsTab';
import { JuryTab } from './tabs/JuryTab';
import { ParticipationTab } from './tabs/ParticipationTab';
import { PositionsTab } from './tabs/PositionsTab';
import { ResultsTab } from './tabs/ResultsTab';
import { RollTab } from './tabs/RollTab';
import { UsersTab } from './tabs/UsersTab';
import { VotingTab } from './tabs/VotingTab';
import './panel.css';

const SCREENS: Record<TabId, { icon: ComponentType<IconProps>; screen: ComponentType }> = {
  elecciones: { icon: FileIcon, screen: ElectionsTab },
  cargos: { icon: StarIcon, screen: PositionsTab },
  cursos: { icon: GridIcon, screen: CoursesTab },
  candidatos: { icon: UsersIcon, screen: CandidatesTab },
  padron: { icon: SheetIcon, screen: RollTab },
  votacion: { icon: ShieldIcon, screen: VotingTab },
  participacion: { icon: ChartIcon, screen: ParticipationTab },
  resultados: { icon: TrophyIcon, screen: ResultsTab },
  mesa: { icon: BallotBoxIcon, screen: JuryTab },
  usuarios: { icon: UserPlusIcon, screen: UsersTab },
};

/** Tabs that change the configuration, locked once voting opens or ballots exist. */
const CONFIG_TABS: ReadonlySet<TabId> = new Set(['cargos', 'cursos', 'candidatos', 'padron']);

export function Panel() {
  const role = useStore((s) => s.role);
  const tabs = useMemo(() => visibleTabs(role), [role]);
  // A juror lands on the jury's table when the election has the check-in,
  // until they choose a tab of their own.
  const checkIn = useStore((s) => s.election.checkIn);
  const landing: TabId = role === 'jurado' && checkIn ? 'mesa' : tabs[0].id;
  const [selected, setSelected] = useState<TabId | null>(null);
  const current = tabs.find((tab) => tab.id === (selected ?? landing)) ?? tabs[0];
  const Screen = SCREENS[current.id].screen;
  usePolling(() => useStore.getState().refresh(), PANEL_CYCLE_MS);
  const { dialog, reportUnsaved, mayLeave } = useLeaveGuard();
  const navigation = useMemo(
    () => ({
      goTo: (id: TabId) => {
        void mayLeave().then((ok) => ok && setSelected(id));
      },
      canSee: (id: TabId) => tabs.some((tab) => tab.id === id),
      reportUnsaved,
    }),
    [mayLeave, reportUnsaved, tabs],
  );
  const screen = <Screen key={current.id} />;

  return (
    <NavigationProvider value={navigation}>
      <div className="panel">
        <a className="skip-link" href="#contenido">
          Saltar al contenido
        </a>
        <SessionBar className="panel-topbar" mayLeave={mayLeave} />
        <nav className="panel-nav" aria-label="Secciones">
          <div className="panel-brand">
            <InstitutionIcon size={24} />
            <span>Pelmora</span>
          </div>
          <TabList
            tabs={tabs}
            selected={current.id}
            onSelect={(id) => id !== current.id && navigation.goTo(id)}
          />
          <SessionBar className="panel-bottom" mayLeave={mayLeave} />
        </nav>
        <main className="panel-content" id="contenido" tabIndex={-1}>
          <div role="tabpanel" id="panel-tabpanel" aria-labelledby={`tab-${current.id}`}>
            {CONFIG_TABS.has(current.id) ? <ConfigLock>{screen}</ConfigLock> : screen}
          </div>
        </main>
        {dialog}
      </div>
    </NavigationProvider>
  );
}

// The tab row is a column on wide screens: the arrows of either axis move
// through it, as the WAI-ARIA tabs pattern has them.
const WIDE = '(min-width: 768px)';
const PREVIOUS = new Set(['ArrowLeft', 'ArrowUp']);
const NEXT = new Set(['ArrowRight', 'ArrowDown']);

function useWide(): boolean {
  const [wide, setWide] = useState(() => window.matchMedia?.(WIDE).matches ?? true);
  useEffect(() => {
    const query = window.matchMedia?.(WIDE);
    if (!query) return;
    const changed = () => setWide(query.matches);
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, []);
  return wide;
}

/**
 * The tabs of the WAI-ARIA tabs pattern: one stop for the Tab key (the
 * selected tab), the arrow keys, Home and End to move among them, and Enter
 * or Space to select the one with the focus. Selecting is left to the user,
 * since leaving a tab may ask first about unsaved changes.
 */
function TabList({
  tabs,
  selected,
  onSelect,
}: {
  tabs: TabInfo[];
  selected: TabId;
  onSelect: (id: TabId) => void;
}) {
  const wide = useWide();
  const buttons = useRef(new Map<TabId, HTMLButtonElement>());
  // On a phone the row scrolls sideways: the selected tab stays in sight.
  useEffect(() => {
    buttons.current.get(selected)?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [selected]);

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    const at = tabs.findIndex((tab) => buttons.current.get(tab.id) === document.activeElement);
    if (at < 0) return;
    let to: number;
    if (PREVIOUS.has(event.key)) to = (at - 1 + tabs.length) % tabs.length;
    else if (NEXT.has(event.key)) to = (at + 1) % tabs.length;
    else if (event.key === 'Home') to = 0;
    else if (event.key === 'End') to = tabs.length - 1;
    else return;
    event.preventDefault();
    buttons.current.get(tabs[to].id)?.focus();
  }

  return (
    <div
      className="panel-tabs"
      role="tablist"
      aria-orientation={wide ? 'vertical' : 'horizontal'}
      onKeyDown={onKeyDown}
    >
      {tabs.map((tab) => {
        const Icon = SCREENS[tab.id].icon;
        const active = tab.id === selected;
        return (
          <button
            key={tab.id}
            ref={(element) => {
              if (element) buttons.current.set(tab.id, element);
              else buttons.current.delete(tab.id);
            }}
            type="button"
            role="tab"
            id={`tab-${tab.id}`}
            aria-selected={active}
            aria-controls={active ? 'panel-tabpanel' : undefined}
            tabIndex={active ? 0 : -1}
            className={active ? 'panel-tab selected' : 'panel-tab'}
            onClick={() => onSelect(tab.id)}
          >
            <Icon size={19} aria-hidden="true" />
            <span>{tab.label}</span>
          </button>
        );
      })}
    </div>
  );
}

/** The panel's one-line status of the voting, as the last counts said. */
function votingStatus(results: Results | null): string {
  if (results?.rehearsal) return results.open ? 'Simulacro en curso' : 'Simulacro terminado';
  return results?.open ? 'Votación abierta' : 'Votación cerrada';
}

/**
 * The voting status and "Cerrar sesión": under the tabs on wide screens, in a
 * small bar above the tab row on narrow ones, so a phone can still sign out.
 */
function SessionBar({
  className,
  mayLeave,
}: {
  className: string;
  mayLeave: () => Promise<boolean>;
}) {
  const status = useStore((s) => votingStatus(s.results));
  const logout = useStore((s) => s.logout);
  return (
    <div className={className}>
      <span className="panel-status">{status}</span>
      <Button
        variant="ghost"
        className="panel-logout"
        onClick={() =>
          void mayLeave()
            .then((ok) => (ok ? logout() : undefined))
            .catch(() => undefined)
        }
      >
        <LogOutIcon size={18} />
        Cerrar sesión
      </Button>
    </div>
  );
}
