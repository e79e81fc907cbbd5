// A Vitest reporter that ends the run on each test file's wall time, from its
// first hook to its end (its browser and program starts included), slowest
// first, so that the next slow file is seen. Files run side by side, so the
// times add up to more than the run's.
export default class FileTimes {
  started = new Map();
  lines = [];

  onTestModuleStart(module) {
    this.started.set(module.moduleId, performance.now());
  }

  onTestModuleEnd(module) {
    const start = this.started.get(module.moduleId);
    if (start === undefined) return;
    const name = module.relativeModuleId ?? module.moduleId;
    this.lines.push({ name, project: module.project.name, seconds: (performance.now() - start) / 1000 });
  }

  onTestRunEnd() {
    if (this.lines.length === 0) return;
    this.lines.sort((a, b) => b.seconds - a.seconds);
    const width = Math.max(...this.lines.map((l) => l.name.length));
    const out = ['wall time per test file:'];
    for (const l of this.lines) out.push(`  ${l.seconds.toFixed(1).padStart(7)} s  ${l.name.padEnd(width)}  ${l.project}`);
    process.stdout.write(out.join('\n') + '\n');
  }
}
