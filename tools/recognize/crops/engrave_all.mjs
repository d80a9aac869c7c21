// Engraves a list of ABC files with verovio, one toolkit for all: engrave_all.mjs JOBS.txt, each line
// IN.abc <tab> OUT.svg <tab> FONT <tab> SCALE. Run from a folder where verovio is installed.
import createVerovioModule from 'verovio/wasm';
import { VerovioToolkit } from 'verovio/esm';
import fs from 'fs';

const tk = new VerovioToolkit(await createVerovioModule());
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (!line.trim()) continue;
  const [input, output, font, scale] = line.split('\t');
  tk.setOptions({ font, scale: Number(scale), pageWidth: 2100, pageHeight: 2970, adjustPageHeight: true,
                  header: 'none', footer: 'none', breaks: 'auto' });
  if (!tk.loadData(fs.readFileSync(input, 'utf8'))) process.exit(1);
  fs.writeFileSync(output, tk.renderToSVG(1));
}
