import { Suspense, lazy } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router-dom';
import { Root } from './auth/Root';
import { Booth } from './booth/Booth';
import { LoadingPage } from './ui';

// The printable pages load on demand, so the booth's tablets fetch only what
// the booth needs.
const AuditPage = lazy(() => import('./reports/AuditPage').then((m) => ({ default: m.AuditPage })));
const ActaPage = lazy(() => import('./reports/ActaPage').then((m) => ({ default: m.ActaPage })));
const OpeningPage = lazy(() =>
  import('./reports/OpeningPage').then((m) => ({ default: m.OpeningPage })),
);
const TarjetonPage = lazy(() =>
  import('./tarjeton/TarjetonPage').then((m) => ({ default: m.TarjetonPage })),
);

/** Picks the screen from the address path; the app never navigates by itself. */
export function App() {
  return (
    <BrowserRouter>
      <Suspense fallback={<LoadingPage />}>
        <Routes>
          <Route path="/votar" element={<Booth />} />
          <Route path="/auditoria" element={<AuditPage />} />
          <Route path="/acta" element={<ActaPage />} />
          <Route path="/apertura" element={<OpeningPage />} />
          <Route path="/tarjeton" element={<TarjetonPage />} />
          <Route path="*" element={<Root />} />
        </Routes>
      </Suspense>
    </BrowserRouter>
  );
}
