// Engraves the first page of an ABC file with verovio: engrave.mjs IN.abc OUT.svg FONT SCALE
import createVerovioModule from 'verovio/wasm';
import { VerovioToolkit } from 'verovio/esm';
import fs from 'fs';

const [input, output, font, scale] = process.argv.slice(2);
const tk = new VerovioToolkit(await createVerovioModule());
tk.setOptions({ font, scale: Number(scale), pageWidth: 2100, pageHeight: 2970, adjustPageHeight: false,
                header: 'none', footer: 'none', breaks: 'auto' });
if (!tk.loadData(fs.readFileSync(input, 'utf8'))) process.exit(1);
fs.writeFileSync(output, tk.renderToSVG(1));
