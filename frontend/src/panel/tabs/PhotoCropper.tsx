// Frames a picture in a square and encodes it as a 400x400 JPEG data URL.
import { useEffect, useRef } from 'react';
import { Button } from '../../ui';
import { FRAME, ZOOM_MAX, ZOOM_MIN, ZOOM_STEP } from '../cropper';
import { useFraming } from './useFraming';

interface Props {
  src: string;
  onUse: (photo: string) => void;
  onCancel: () => void;
}

export function PhotoCropper({ src, onUse, onCancel }: Props) {
  const framing = useFraming();
  const { picture, offset, scale } = framing;
  const title = useRef<HTMLHeadingElement>(null);

  useEffect(() => {
    title.current?.focus();
  }, []);

  function use() {
    const photo = framing.crop();
    if (photo) onUse(photo);
  }

  return (
    <div
      className="dialog-layer"
      onPointerUp={framing.endDrag}
      onPointerCancel={framing.endDrag}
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
          onPointerDown={framing.startDrag}
          onPointerMove={framing.moveDrag}
          data-testid="cropper-frame"
        >
          <img
            src={src}
            alt="Foto a recortar"
            draggable={false}
            onLoad={(e) => framing.onLoad(e.currentTarget)}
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
            value={framing.zoom}
            onChange={(e) => framing.changeZoom(Number(e.target.value))}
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
