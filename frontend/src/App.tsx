import { BrowserRouter, Route, Routes } from 'react-router-dom';
import { Root } from './auth/Root';
import { Booth } from './booth/Booth';
import { ActaPage } from './reports/ActaPage';
import { AuditPage } from './reports/AuditPage';

/** Picks the screen from the address path; the app never navigates by itself. */
export function App() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/votar" element={<Booth />} />
        <Route path="/auditoria" element={<AuditPage />} />
        <Route path="/acta" element={<ActaPage />} />
        <Route path="*" element={<Root />} />
      </Routes>
    </BrowserRouter>
  );
}
