import './styles.css';
import { subscribeBackupEvents } from './start';
import { installInstrumentation } from './shell/instrumentation';
import { startPage } from './start';

subscribeBackupEvents();
installInstrumentation();
startPage();
