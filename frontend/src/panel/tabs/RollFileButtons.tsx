// Bringing a roll in from a spreadsheet or CSV file, and the empty template
// to fill in.
import { useRef } from 'react';
import { Button, DownloadIcon, UploadIcon } from '../../ui';
import { type Notice, errorNotice, infoNotice, successNotice } from '../notice';
import type { DroppedRow } from '../roll';
import { UNREADABLE, readRollFile } from '../rollFile';
import { loadXlsx } from '../loadXlsx';
import { TEMPLATE_FILE_NAME, buildTemplate } from '../spreadsheet';

interface Props {
  /** The file's rows as roll text, for the user to look over, and the rows it left out. */
  onRead: (text: string, dropped: DroppedRow[]) => void;
  onNote: (note: Notice) => void;
}

export function RollFileButtons({ onRead, onNote }: Props) {
  const fileInput = useRef<HTMLInputElement>(null);

  async function importFile(input: HTMLInputElement) {
    const file = input.files?.[0];
    if (!file) return;
    onNote(infoNotice('Leyendo archivo…'));
    try {
      const read = await readRollFile(file);
      if ('message' in read) {
        onNote(errorNotice(read.message));
        return;
      }
      const { lines, dropped } = read;
      if (lines.length === 0) {
        onNote(errorNotice('No se encontraron filas válidas. Usa columnas: Grado, Curso, Nombre.'));
      } else {
        onRead(lines.join('\n'), dropped);
        onNote(
          successNotice(
            `${lines.length} filas leídas del archivo. Revisa y pulsa Cargar votantes.`,
          ),
        );
      }
    } catch {
      onNote(errorNotice(UNREADABLE));
    } finally {
      input.value = ''; // the same file can be chosen again
    }
  }

  async function downloadTemplate() {
    try {
      const xlsx = await loadXlsx();
      xlsx.writeFile(buildTemplate(xlsx), TEMPLATE_FILE_NAME);
    } catch {
      onNote(errorNotice(UNREADABLE));
    }
  }

  return (
    <div className="button-row">
      <Button onClick={() => fileInput.current?.click()}>
        <UploadIcon size={18} />
        Importar Excel / CSV
      </Button>
      <input
        ref={fileInput}
        type="file"
        accept=".xlsx,.xls,.csv"
        hidden
        aria-label="Archivo de votantes"
        onChange={(e) => void importFile(e.currentTarget)}
      />
      <Button variant="ghost" onClick={() => void downloadTemplate()}>
        <DownloadIcon size={18} />
        Descargar plantilla .xlsx
      </Button>
    </div>
  );
}
