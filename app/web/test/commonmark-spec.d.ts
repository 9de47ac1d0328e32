// The examples of the CommonMark specification, as the commonmark-spec package exports them.
declare module "commonmark-spec" {
  interface CommonMarkExample {
    markdown: string;
    html: string;
    section: string;
    number: number;
  }
  const spec: { text: string; tests: CommonMarkExample[] };
  export default spec;
}
