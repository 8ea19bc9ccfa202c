// Frames a picture in a square and encodes it as a 400x400 JPEG data URL.
import { type PointerEvent, useEffect, useRef, useState } from 'react';
import { Button } from '../../ui';
import {
  type Offset,
  FRAME,
  JPEG_QUALITY,
  OUTPUT_SIDE,
  ZOOM_MAX,
  ZOOM_MIN,
  ZOOM_STEP,
  baseScale,
  centredOffset,
  clampOffset,
  sourceSquare,
} from '../cropper';

interface Props {
  src: string;
  onUse: (photo: string) => void;
  onCancel: () => void;
}

interface Picture {
  image: HTMLImageElement;
  width: number;
  height: number;
}

interface Drag {
  pointerX: number;
  pointerY: number;
  start: Offset;
}

export function PhotoCropper({ src, onUse, onCancel }: Props) {
  const [picture, setPicture] = useState<Picture | null>(null);
  const [zoom, setZoom] = useState(ZOOM_MIN);
  const [offset, setOffset] = useState<Offset>({ x: 0, y: 0 });
  const drag = useRef<Drag | null>(null);
  const title = useRef<HTMLHeadingElement>(null);
  const scale = picture ? baseScale(picture.width, picture.height) * zoom : 1;

  useEffect(() => {
    title.current?.focus();
  }, []);

  function onLoad(image: HTMLImageElement) {
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (!width || !height) return;
    setPicture({ image, width, height });
    setOffset(centredOffset(width, height));
  }

  function changeZoom(next: number) {
    setZoom(next);
    if (picture) {
      const nextScale = baseScale(picture.width, picture.height) * next;
      setOffset((current) => clampOffset(current, picture.width, picture.height, nextScale));
    }
  }

  function startDrag(event: PointerEvent<HTMLDivElement>) {
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { pointerX: event.clientX, pointerY: event.clientY, start: offset };
  }

  function moveDrag(event: PointerEvent<HTMLDivElement>) {
    const current = drag.current;
    if (!current || !picture) return;
    const moved = {
      x: current.start.x + event.clientX - current.pointerX,
      y: current.start.y + event.clientY - current.pointerY,
    };
    setOffset(clampOffset(moved, picture.width, picture.height, scale));
  }

  function use() {
    if (!picture) return;
    const { sx, sy, side } = sourceSquare(offset, scale);
    const canvas = document.createElement('canvas');
    canvas.width = OUTPUT_SIDE;
    canvas.height = OUTPUT_SIDE;
    const context = canvas.getContext('2d');
    if (!context) return;
    context.drawImage(picture.image, sx, sy, side, side, 0, 0, OUTPUT_SIDE, OUTPUT_SIDE);
    onUse(canvas.toDataURL('image/jpeg', JPEG_QUALITY));
  }

  return (
    <div
      className="dialog-layer"
      onPointerUp={() => (drag.current = null)}
      onPointerCancel={() => (drag.current = null)}
      onKeyDown={(e) => e.key === 'Escape' && onCancel()}
    >
      <div
        className="card cropper-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="cropper-title"
      >
        <h2 id="cropper-title" tabIndex={-1} ref={title}>
          Ajustar foto
        </h2>
        <p className="muted small">Arrastra la imagen y usa el zoom. Se recorta al cuadrado.</p>
        <div
          className="cropper-frame"
          style={{ width: FRAME, height: FRAME }}
          onPointerDown={startDrag}
          onPointerMove={moveDrag}
          data-testid="cropper-frame"
        >
          <img
            src={src}
            alt="Foto a recortar"
            draggable={false}
            onLoad={(e) => onLoad(e.currentTarget)}
            style={
              picture
                ? {
                    width: picture.width * scale,
                    height: picture.height * scale,
                    left: offset.x,
                    top: offset.y,
                  }
                : { visibility: 'hidden' }
            }
          />
        </div>
        <label className="zoom-row">
          <span className="muted">Zoom</span>
          <input
            type="range"
            min={ZOOM_MIN}
            max={ZOOM_MAX}
            step={ZOOM_STEP}
            value={zoom}
            onChange={(e) => changeZoom(Number(e.target.value))}
          />
        </label>
        <div className="cropper-actions">
          <Button variant="ghost" onClick={onCancel}>
            Cancelar
          </Button>
          <Button onClick={use} disabled={!picture}>
            Usar foto
          </Button>
        </div>
      </div>
    </div>
  );
}
