// The shared, observable record of the panel: who is signed in and the
// active election as last loaded. Every operation waits for the operations it
// runs, so a screen reading the store afterwards sees the reloaded data.
import { create } from 'zustand';
import { onSessionLost } from '../api/channels';
import type { ApiResult } from '../api/client';
import * as electionApi from '../api/election';
import * as resultsApi from '../api/results';
import * as rollApi from '../api/roll';
import * as sessionApi from '../api/session';
import {
  type Course,
  type ElectionDraft,
  type Position,
  type Role,
  type Student,
  list,
} from '../api/types';
import * as usersApi from '../api/users';

export const emptyElection = (): ElectionDraft => ({
  title: '',
  positions: [],
  courses: [],
  roll: [],
  checkIn: false,
});

/**
 * What the last roll import of this session sent and what the server said,
 * kept for the check before opening (the server keeps none of it).
 */
export interface RollImport {
  sent: Pick<Student, 'grade' | 'course' | 'name'>[];
  /** Lines of the text that had no name, and so were not sent. */
  skipped: string[];
  total: number;
  warnings: string[];
  /** The roll the import left, by identifier: the report holds while it stays. */
  rollIds: string[];
}

export interface StoreState {
  booted: boolean;
  hasAdmin: boolean;
  role: Role | null;
  election: ElectionDraft;
  elections: electionApi.ElectionSummary[];
  results: resultsApi.Results | null;
  participation: resultsApi.Participation | null;
  rollImport: RollImport | null;

  boot(): Promise<void>;
  createAccount(user: string, password: string): Promise<ApiResult<sessionApi.AccountCreated>>;
  login(user: string, password: string): Promise<ApiResult<sessionApi.SessionState>>;
  recover(code: string, newPassword: string): Promise<ApiResult>;
  logout(): Promise<void>;
  loadElection(): Promise<void>;
  /** `checkIn` left out keeps the election's own. */
  saveElection(title: string, positions: Position[], checkIn?: boolean): Promise<ApiResult>;
  saveCourses(courses: Course[]): Promise<ApiResult<{ total: number }>>;
  saveRoll(
    students: Pick<Student, 'grade' | 'course' | 'name'>[],
    skipped?: string[],
  ): Promise<ApiResult<rollApi.RollSaved>>;
  setOpen(open: boolean): Promise<ApiResult<{ open: boolean }>>;
  addUser(user: string, password: string, role: Role): Promise<ApiResult>;
  refresh(): Promise<void>;
  loadElections(): Promise<void>;
  createElection(): Promise<ApiResult<{ id: number }>>;
  selectElection(id: number): Promise<ApiResult>;
}

/** The members the panel edits; a title-less answer is no election. */
export function toElectionDraft(data: any): ElectionDraft {
  if (!data || typeof data.title !== 'string' || data.title === '') return emptyElection();
  return {
    title: data.title,
    positions: list(data.positions),
    courses: list(data.courses),
    roll: list(data.roll),
    checkIn: data.checkIn === true,
  };
}

const initialData = {
  booted: false,
  hasAdmin: false,
  role: null,
  election: emptyElection(),
  elections: [],
  results: null,
  participation: null,
  rollImport: null,
} satisfies Partial<StoreState>;

export const useStore = create<StoreState>()((set, getState) => {
  // The program forgot this browser's session (it restarted, or the session
  // ended): the sign-in screen shows again.
  onSessionLost(() => set({ role: null }));

  // After a change to the active election: its data, the list and the counts.
  const reloadAll = async () => {
    await getState().loadElection();
    await getState().loadElections();
    await getState().refresh();
  };

  return {
    ...initialData,

    // A server that cannot be reached rejects before `booted` is set, so the
    // root keeps showing its loading text.
    async boot() {
      const account = await sessionApi.fetchAccount();
      const hasAdmin = account.data?.hasAdmin === true;
      set({ hasAdmin });
      if (hasAdmin) {
        const session = await sessionApi.fetchSession();
        if (session.ok && session.data) {
          set({ role: session.data.role });
          await getState().loadElection();
        }
      }
      set({ booted: true });
    },

    async createAccount(user, password) {
      const result = await sessionApi.createAccount(user, password);
      if (result.ok) set({ hasAdmin: true });
      return result;
    },

    async login(user, password) {
      const result = await sessionApi.login(user, password);
      if (result.ok && result.data) {
        set({ role: result.data.role });
        await getState().loadElection();
      }
      return result;
    },

    recover(code, newPassword) {
      return sessionApi.recover(code, newPassword);
    },

    async logout() {
      await sessionApi.logout();
      set({ role: null });
    },

    async loadElection() {
      const result = await electionApi.fetchElection();
      set({ election: result.ok ? toElectionDraft(result.data) : emptyElection() });
    },

    async saveElection(title, positions, checkIn = getState().election.checkIn) {
      const result = await electionApi.saveElection(title, positions, checkIn);
      if (result.ok) await getState().loadElection();
      return result;
    },

    async saveCourses(courses) {
      const result = await electionApi.saveCourses(courses);
      if (result.ok) await getState().loadElection();
      return result;
    },

    async saveRoll(students, skipped = []) {
      const result = await rollApi.saveRoll(students);
      if (result.ok) {
        await getState().loadElection();
        set({
          rollImport: {
            sent: students,
            skipped,
            total: Number(result.data?.total) || 0,
            warnings: list<string>(result.data?.warnings),
            rollIds: getState().election.roll.map((s) => s.id),
          },
        });
      }
      return result;
    },

    async setOpen(open) {
      const result = await electionApi.setVotingOpen(open);
      await getState().refresh();
      return result;
    },

    addUser(user, password, role) {
      return usersApi.addUser(user, password, role);
    },

    async refresh() {
      const [results, participation] = await Promise.all([
        resultsApi.fetchResults(),
        resultsApi.fetchParticipation(),
      ]);
      set({
        results: results.ok ? results.data : null,
        participation: participation.ok ? participation.data : null,
      });
    },

    async loadElections() {
      const result = await electionApi.fetchElections();
      set({ elections: result.ok ? list(result.data?.elections) : [] });
    },

    async createElection() {
      const result = await electionApi.createElection();
      if (result.ok) await reloadAll();
      return result;
    },

    async selectElection(id) {
      const result = await electionApi.selectElection(id);
      if (result.ok) await reloadAll();
      return result;
    },
  };
});

/** Puts the store back to its first state (tests, and nothing else). */
export function resetStore(): void {
  useStore.setState({ ...initialData, election: emptyElection(), elections: [] });
}
