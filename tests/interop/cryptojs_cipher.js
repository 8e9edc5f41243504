// Encrypts or decrypts one text with crypto-js's passphrase mode of AES (the salted format,
// Base64 on one line), so the tests can check the application's cipher against it.
// Usage: node cryptojs_cipher.js encrypt|decrypt < input > output
// The passphrase comes from the environment variable QV_CIPHER_PASSPHRASE.
'use strict';

const fs = require('fs');
const CryptoJS = require('crypto-js');

const mode = process.argv[2];
const passphrase = process.env.QV_CIPHER_PASSPHRASE;
if (passphrase === undefined || (mode !== 'encrypt' && mode !== 'decrypt')) {
    process.stderr.write('usage: QV_CIPHER_PASSPHRASE=... node cryptojs_cipher.js encrypt|decrypt\n');
    process.exit(2);
}

const input = fs.readFileSync(0, 'utf8');
let output;
if (mode === 'encrypt') {
    output = CryptoJS.AES.encrypt(input, passphrase).toString();
} else {
    // A wrong passphrase either throws (malformed UTF-8) or gives an empty text.
    try {
        output = CryptoJS.AES.decrypt(input, passphrase).toString(CryptoJS.enc.Utf8);
    } catch (error) {
        process.exit(1);
    }
}
process.stdout.write(output);
