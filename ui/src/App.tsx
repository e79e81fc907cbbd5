import { useEffect, useState } from 'react';
import { Home } from './home/Home';
import { PrintSample } from './print/PrintSample';

function currentRoute(): string {
  return window.location.hash.replace(/^#/, '') || '/';
}

export function App() {
  const [route, setRoute] = useState(currentRoute);
  useEffect(() => {
    const onHash = () => setRoute(currentRoute());
    window.addEventListener('hashchange', onHash);
    return () => window.removeEventListener('hashchange', onHash);
  }, []);
  if (route === '/print') return <PrintSample />;
  return <Home />;
}
