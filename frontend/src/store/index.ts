export { useStore, emptyElection, toElectionDraft, resetStore } from './store';
export type { StoreState } from './store';
