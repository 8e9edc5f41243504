// The other end of the channel's key agreement and cipher, written with the platform's own
// WebCrypto, to check the core against an implementation that shares none of its code.
//
// Line protocol on standard input and output (one JSON object per line):
//   out: {"publickey": JWK}
//   in:  {"publickey": JWK, "envelope": text sealed by the core, "reply": text to seal}
//   out: {"session_key": base64url text, "opened": the envelope's text, "envelope": the reply sealed}
import { webcrypto as crypto } from "node:crypto";
import { createInterface } from "node:readline";

const subtle = crypto.subtle;
const additionalData = new TextEncoder().encode("nvn");

const toBase64 = (bytes) => Buffer.from(bytes).toString("base64");
const fromBase64 = (text) => new Uint8Array(Buffer.from(text, "base64"));

const pair = await subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
process.stdout.write(JSON.stringify({ publickey: await subtle.exportKey("jwk", pair.publicKey) }) + "\n");

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const request = JSON.parse(line);
  const { kty, crv, x, y } = request.publickey;
  const peer = await subtle.importKey("jwk", { kty, crv, x, y }, { name: "ECDH", namedCurve: "P-256" }, false, []);
  const shared = await subtle.deriveBits({ name: "ECDH", public: peer }, pair.privateKey, 256);
  const digest = new Uint8Array(await subtle.digest("SHA-256", shared));
  const key = await subtle.importKey("raw", digest, "AES-GCM", false, ["encrypt", "decrypt"]);

  const sealed = JSON.parse(request.envelope);
  const joined = new Uint8Array([...fromBase64(sealed.encrypted), ...fromBase64(sealed.tag)]);
  const opened = await subtle.decrypt(
    { name: "AES-GCM", iv: fromBase64(sealed.iv), additionalData, tagLength: 128 }, key, joined);

  const iv = crypto.getRandomValues(new Uint8Array(12));
  const reply = new Uint8Array(await subtle.encrypt(
    { name: "AES-GCM", iv, additionalData, tagLength: 128 }, key, new TextEncoder().encode(request.reply)));
  const envelope = JSON.stringify({
    iv: toBase64(iv),
    tag: toBase64(reply.subarray(reply.length - 16)),
    encrypted: toBase64(reply.subarray(0, reply.length - 16)),
  });
  process.stdout.write(JSON.stringify({
    session_key: Buffer.from(digest).toString("base64url"),
    opened: new TextDecoder("utf-8", { fatal: true }).decode(opened),
    envelope,
  }) + "\n");
  break;
}
