// Fixed texts of the sign-in screen that more than one place uses.
export const copiedText = '¡Copiado! Guárdalo en un lugar seguro.';
export const copyFailedText = 'No se pudo copiar; cópialo a mano.';
export const passwordChangedText = 'Clave cambiada. Ingresa con la nueva.';

/** The administrator's password guards the whole election, so it is asked long. */
export const MIN_ADMIN_PASSWORD = 8;
export const shortPasswordText = `La clave debe tener al menos ${MIN_ADMIN_PASSWORD} caracteres.`;

// There is no way to reset the administrator without the code, so the way
// back is a fresh database file beside the old one.
export const lostCodeNote =
  '¿Perdiste también la clave maestra? Por seguridad no se recupera desde aquí. ' +
  'Puedes cerrar el programa y mover el archivo pelmora.db a otra carpeta: al abrirlo de nuevo ' +
  'empieza desde cero y te pide crear un nuevo administrador. El archivo movido conserva todas ' +
  'las elecciones. Una copia de seguridad se restaura de la misma forma: ponla en la carpeta del ' +
  'programa con el nombre pelmora.db.';
