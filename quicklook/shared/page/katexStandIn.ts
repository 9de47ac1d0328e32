// Stands in for "katex" in the page build (see lazyParts.ts).
import { renderMathToString } from "./lazyParts";

export const renderToString = renderMathToString;
export default { renderToString };
