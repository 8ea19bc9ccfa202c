// The state of the photo cropper: the loaded picture, its zoom and where it
// lies in the frame, moved by dragging.
import { type PointerEvent, useRef, useState } from 'react';
import {
  type Offset,
  JPEG_QUALITY,
  OUTPUT_SIDE,
  ZOOM_MIN,
  baseScale,
  centredOffset,
  clampOffset,
  sourceSquare,
} from '../cropper';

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

export function useFraming() {
  const [picture, setPicture] = useState<Picture | null>(null);
  const [zoom, setZoom] = useState(ZOOM_MIN);
  const [offset, setOffset] = useState<Offset>({ x: 0, y: 0 });
  const drag = useRef<Drag | null>(null);
  const scale = picture ? baseScale(picture.width, picture.height) * zoom : 1;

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

  const endDrag = () => (drag.current = null);

  /** The framed square as a JPEG data URL, or null before the picture loads. */
  function crop(): string | null {
    return picture && encodeSquare(picture.image, offset, scale);
  }

  return { picture, zoom, offset, scale, onLoad, changeZoom, startDrag, moveDrag, endDrag, crop };
}

function encodeSquare(image: HTMLImageElement, offset: Offset, scale: number): string | null {
  const { sx, sy, side } = sourceSquare(offset, scale);
  const canvas = document.createElement('canvas');
  canvas.width = OUTPUT_SIDE;
  canvas.height = OUTPUT_SIDE;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.drawImage(image, sx, sy, side, side, 0, 0, OUTPUT_SIDE, OUTPUT_SIDE);
  return canvas.toDataURL('image/jpeg', JPEG_QUALITY);
}
