import './styles.css';
import { subscribeBackupEvents } from './shell/start';
import { installInstrumentation } from './shell/instrumentation';
import { startPage } from './shell/start';

subscribeBackupEvents();
installInstrumentation();
startPage();
