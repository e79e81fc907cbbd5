// A list of bars drawn one under the other, with the legend first. The
// cutting screen shows it on the screen, the workshop pack in print.
import { BarDrawing } from './BarDrawing';
import { BarLegend } from './BarLegend';
import type { BarView } from '../client/bars';
import './bars.css';

export type BarDiagramProps = { bars: BarView[]; print?: boolean; legend?: boolean };

export function BarDiagram({ bars, print = false, legend = true }: BarDiagramProps) {
  return (
    <div className={print ? 'bar-diagram bar-diagram--print' : 'bar-diagram'} data-print={print ? 'true' : undefined}>
      {legend && <BarLegend />}
      {bars.map((bar) => (
        <BarDrawing key={bar.number} bar={bar} />
      ))}
    </div>
  );
}
