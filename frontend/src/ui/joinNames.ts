// A list of names inside a sentence, as every message words it.

/** "Ana", "Ana y Luis", "Ana, Luis y Eva", "Ana, Luis, Eva y 2 más". */
export function joinNames(names: readonly string[], shown = 3): string {
  if (names.length <= 1) return names.join('');
  if (names.length <= shown) return `${names.slice(0, -1).join(', ')} y ${names[names.length - 1]}`;
  return `${names.slice(0, shown).join(', ')} y ${names.length - shown} más`;
}
