import { type ReactNode, useEffect, useRef } from 'react';

interface ScreenHeadingProps {
  children: ReactNode;
  className?: string;
  id?: string;
}

// A screen's heading takes the keyboard and screen-reader focus when the
// screen appears, since the control that had it is gone.
export function ScreenHeading({ children, className, id }: ScreenHeadingProps) {
  const ref = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    ref.current?.focus();
  }, []);
  return (
    <h1 ref={ref} tabIndex={-1} className={className} id={id}>
      {children}
    </h1>
  );
}
