export type TabId =
  | 'elecciones'
  | 'cargos'
  | 'cursos'
  | 'candidatos'
  | 'padron'
  | 'votacion'
  | 'participacion'
  | 'resultados'
  | 'mesa'
  | 'usuarios';

/** Who sees a tab: everyone, everyone but jurors, or only the administrator. */
export type Tier = 'all' | 'op' | 'cfg';

export interface TabInfo {
  id: TabId;
  label: string;
  tier: Tier;
}

export const TABS: readonly TabInfo[] = [
  { id: 'elecciones', label: 'Elecciones', tier: 'cfg' },
  { id: 'cargos', label: 'Cargos', tier: 'cfg' },
  { id: 'cursos', label: 'Grados y cursos', tier: 'cfg' },
  { id: 'candidatos', label: 'Candidatos', tier: 'cfg' },
  { id: 'padron', label: 'Votantes', tier: 'cfg' },
  { id: 'votacion', label: 'Votación', tier: 'op' },
  { id: 'participacion', label: 'Participación', tier: 'all' },
  { id: 'resultados', label: 'Resultados', tier: 'all' },
  { id: 'mesa', label: 'Mesa', tier: 'all' },
  { id: 'usuarios', label: 'Usuarios', tier: 'cfg' },
];

export function tabVisible(tier: Tier, role: string | null | undefined): boolean {
  if (tier === 'all') return true;
  if (tier === 'op') return role !== 'jurado';
  return role === 'admin';
}

export function visibleTabs(role: string | null | undefined): TabInfo[] {
  return TABS.filter((tab) => tabVisible(tab.tier, role));
}
