// Build step: DOMPurify as published copies the arguments of each of its calls into a new array in
// a loop (`unapply`, its wrapper around every DOM getter and string method it uses: its source
// takes rest parameters, which the published build rewrites into that loop). The web view's
// JavaScript engine does not optimise the loop away; it was about a third of the time DOMPurify
// took on a 1 MB note (1.8 s against 1.2 s, measured in the program). The build puts the source's
// rest parameters back: the same function called with the same arguments, nothing else changes.
// Checked for DOMPurify 3.5.1; the build stops if the published text differs, and this goes once
// the published build keeps rest parameters.
export const PUBLISHED_UNAPPLY = `function unapply(func) {
	return function(thisArg) {
		for (var _len3 = arguments.length, args = new Array(_len3 > 1 ? _len3 - 1 : 0), _key3 = 1; _key3 < _len3; _key3++) args[_key3 - 1] = arguments[_key3];
		return apply(func, thisArg, args);
	};
}`;

// As in DOMPurify's source (src/utils.ts).
const SOURCE_UNAPPLY = `function unapply(func) {
	return (thisArg, ...args) => apply(func, thisArg, args);
}`;

/**
 * DOMPurify's published module with `unapply` as in its source; null when the text is not the one checked.
 * @param {string} code
 * @returns {string | null}
 */
export function withRestParameters(code) {
  const at = code.indexOf(PUBLISHED_UNAPPLY);
  if (at < 0 || code.indexOf(PUBLISHED_UNAPPLY, at + 1) >= 0) return null;
  return code.slice(0, at) + SOURCE_UNAPPLY + code.slice(at + PUBLISHED_UNAPPLY.length);
}

const DOMPURIFY_MODULE = /[\\/]node_modules[\\/]dompurify[\\/]dist[\\/]purify\.es\.mjs$/;

/** @returns {import("vite").Plugin} */
export function dompurifyRestParameters() {
  return {
    name: "orvex-dompurify-rest-parameters",
    transform(code, id) {
      if (!DOMPURIFY_MODULE.test(id.split("?")[0])) return null;
      const patched = withRestParameters(code);
      if (patched === null) this.error("DOMPurify's published unapply is not the one checked: see dompurifyRestParameters.mjs");
      return { code: patched, map: null };
    },
  };
}
